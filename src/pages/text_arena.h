// Storage for the texts of all pages at once.
#ifndef KESTRIL_PAGES_TEXT_ARENA_H_
#define KESTRIL_PAGES_TEXT_ARENA_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/mutex.h"

namespace kestril {

// Keeps copies of texts in a few large blocks of memory until it is
// destroyed. A hundred thousand pages then cost a few hundred page faults
// rather than one or more per page, and releasing them costs nothing per page.
class TextArena {
 public:
  TextArena() = default;
  ~TextArena();
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // A copy of `text` that stays valid as long as the arena. Safe to call from
  // several threads at once.
  std::string_view Store(std::string_view text);

 private:
  struct Block {
    char* data;
    size_t size;
  };

  // Room for `size` bytes: in the current block, or in a new one.
  char* Reserve(size_t size);

  Mutex mutex_;
  std::vector<Block> blocks_ GUARDED_BY(mutex_);
  size_t used_ GUARDED_BY(mutex_) = 0;  // bytes used in blocks_.back()
};

}  // namespace kestril

#endif  // KESTRIL_PAGES_TEXT_ARENA_H_
