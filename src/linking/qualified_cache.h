// Remembered choices for qualified words.
#ifndef KESTRIL_LINKING_QUALIFIED_CACHE_H_
#define KESTRIL_LINKING_QUALIFIED_CACHE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestril {

class TFileItem;

// The candidates that shared the best score: ItemList positions, ascending.
// Words that meet the same tie share one set.
using TieSet = std::shared_ptr<const std::vector<uint32_t>>;

// What resolving a qualified word decided.
struct QualifiedChoice {
  const TFileItem* target = nullptr;  // the page linked to, or nullptr
  bool tied = false;                  // the best score was shared
  TieSet ties;                        // the tied candidates, once someone asked for them
};

// Maps (name run, upper-case qualifier) to what a word so qualified resolves
// to, without allocating per lookup. Holds at most kMaxEntries; past that it
// starts afresh, which bounds its memory.
class QualifiedCache {
 public:
  static constexpr size_t kMaxEntries = size_t{1} << 20;

  // The remembered choice, or nullptr when there is none. The pointer is
  // good until the next Insert.
  QualifiedChoice* Find(uint32_t run, std::string_view qualifier);
  // Remembers `choice` for the pair and returns where it is kept, as Find
  // would.
  QualifiedChoice* Insert(uint32_t run, std::string_view qualifier, QualifiedChoice choice);

 private:
  struct Entry {
    uint64_t hash = 0;
    uint32_t run = kEmpty;
    uint32_t length = 0;
    size_t offset = 0;  // of the qualifier in bytes_
    QualifiedChoice choice;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;

  static uint64_t Hash(uint32_t run, std::string_view qualifier);
  size_t SlotOf(uint64_t hash, uint32_t run, std::string_view qualifier) const;
  void Grow();

  std::vector<Entry> slots_;  // open addressing, a power of two in size
  size_t used_ = 0;
  std::string bytes_;  // the qualifiers of all entries
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_QUALIFIED_CACHE_H_
