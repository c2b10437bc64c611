// The sets of candidates that words tie between, shared by the resolvers of
// a run: a report tells a set by its address, and every thread meets most
// of the same ties.
#ifndef KESTRIL_LINKING_TIE_SETS_H_
#define KESTRIL_LINKING_TIE_SETS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"
#include "base/numbers_hash.h"

namespace kestril {

// Candidates that share the best score, in ItemList order (or, for a word
// that names no page here, entries of the other sets).
using TieSet = std::shared_ptr<const std::vector<uint32_t>>;

// One copy of each distinct tie, made on first use and kept as long as the
// sets: the same copy, at the same address, whichever thread asks.
// Thread-safe.
class TieSets {
 public:
  // The copy of `tied`, a set of pages here or, with `external`, of
  // entries of other sets (kept apart from the pages' sets of the same
  // numbers). The reference stays good as long as the sets.
  const TieSet& Intern(const std::vector<uint32_t>& tied, bool external);

 private:
  struct Shard {
    Mutex mutex;
    std::unordered_map<std::vector<uint32_t>, TieSet, NumbersHash> sets GUARDED_BY(mutex);
  };
  static constexpr size_t kShards = 64;
  std::array<Shard, kShards> shards_;
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_TIE_SETS_H_
