// Copies of many short texts, packed into large blocks: a report keeps tens
// of thousands of words, and a string of their own each would cost them an
// allocation and a header each.
#ifndef KESTRIL_REPORT_WORD_STORE_H_
#define KESTRIL_REPORT_WORD_STORE_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace kestril {

// Not thread-safe: each owner keeps one of its own.
class WordStore {
 public:
  // A copy of `word` that stays where it is as long as the store.
  std::string_view Store(std::string_view word);

 private:
  static constexpr size_t kBlockSize = size_t{64} * 1024;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;  // where the next word goes in blocks_.back()
  size_t room_ = 0;       // bytes left there
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_WORD_STORE_H_
