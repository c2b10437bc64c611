#include "report/word_store.h"

#include <algorithm>
#include <cstring>

namespace kestril {

// A word longer than a block gets a block of its own; the room left in the
// block before is then given up.
std::string_view WordStore::Store(std::string_view word) {
  if (word.empty()) return {};
  if (word.size() > room_) {
    size_t size = std::max(next_block_size_, word.size());
    next_block_size_ = std::min(2 * next_block_size_, kLargeBlockUnit);
    std::unique_ptr<char[], FreeBlock> block(LargeAllocator<char>().allocate(size),
                                             FreeBlock{size});
    blocks_.push_back(std::move(block));
    next_ = blocks_.back().get();
    room_ = size;
  }
  char* copy = next_;
  std::memcpy(copy, word.data(), word.size());
  next_ += word.size();
  room_ -= word.size();
  return {copy, word.size()};
}

}  // namespace kestril
