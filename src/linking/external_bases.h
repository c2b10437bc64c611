// The base classes that class pages name without a class page of that name
// in this set, for the other sets to be searched for them.
#ifndef KESTRIL_LINKING_EXTERNAL_BASES_H_
#define KESTRIL_LINKING_EXTERNAL_BASES_H_

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kestril {

// Few pages name such a base, so only theirs are kept, by the pages'
// TreeIndex. Filled by several threads at once, each noting under its own
// number, then finished once and read from many threads.
class ExternalBases {
 public:
  explicit ExternalBases(unsigned threads) : noted_(threads == 0 ? 1 : threads) {}

  // Notes that the page `tree_index` names the base `name` (its last
  // segment, in any case), which must outlive this table. `thread` is below
  // the count given at construction, and no two threads note under the same.
  void Add(unsigned thread, uint32_t tree_index, std::string_view name) {
    noted_[thread].emplace_back(tree_index, name);
  }

  // Puts what the threads noted in one table; call after the last Add and
  // before the first Find.
  void Finish();

  // The base the page `tree_index` names without a page here; empty for none.
  std::string_view Find(uint32_t tree_index) const;

 private:
  using Noted = std::vector<std::pair<uint32_t, std::string_view>>;
  std::vector<Noted> noted_;
  Noted by_page_;  // sorted by TreeIndex
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_EXTERNAL_BASES_H_
