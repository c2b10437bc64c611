// Remembered choices for qualified words.
#ifndef KESTRIL_QUALIFIED_CACHE_H_
#define KESTRIL_QUALIFIED_CACHE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestril {

class TFileItem;

// Maps (name run, upper-case qualifier) to the page a word so qualified
// links to (or nullptr), without allocating per lookup. Holds at most
// kMaxEntries; past that it starts afresh, which bounds its memory.
class QualifiedCache {
 public:
  static constexpr size_t kMaxEntries = size_t{1} << 20;

  // The remembered result, or nullptr when there is none; `found` tells which.
  const TFileItem* Find(uint32_t run, std::string_view qualifier, bool* found) const;
  // Remembers `target` for the pair.
  void Insert(uint32_t run, std::string_view qualifier, const TFileItem* target);

 private:
  struct Entry {
    uint64_t hash = 0;
    uint32_t run = kEmpty;
    uint32_t length = 0;
    size_t offset = 0;  // of the qualifier in bytes_
    const TFileItem* target = nullptr;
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

#endif  // KESTRIL_QUALIFIED_CACHE_H_
