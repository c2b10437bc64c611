// Copies of many short texts, packed into large blocks: a report keeps tens
// of thousands of words, and a string of their own each would cost them an
// allocation and a header each.
#ifndef KESTRIL_REPORT_WORD_STORE_H_
#define KESTRIL_REPORT_WORD_STORE_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "os/large_allocator.h"

namespace kestril {

// Not thread-safe: each owner keeps one of its own.
class WordStore {
 public:
  // A copy of `word` that stays where it is as long as the store.
  std::string_view Store(std::string_view word);

 private:
  static constexpr size_t kFirstBlockSize = size_t{4} * 1024;  // a report keeps many small stores
  struct FreeBlock {
    size_t size = 0;
    void operator()(char* block) const { LargeAllocator<char>().deallocate(block, size); }
  };

  // Each twice the one before up to a huge page, so that a large store lies
  // on huge pages and a small one stays small.
  std::vector<std::unique_ptr<char[], FreeBlock>> blocks_;
  size_t next_block_size_ = kFirstBlockSize;
  char* next_ = nullptr;  // where the next word goes in blocks_.back()
  size_t room_ = 0;       // bytes left there
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_WORD_STORE_H_
