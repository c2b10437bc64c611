#include "report/word_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestril {
namespace {

// Words of every size, from none to more than a block (and more than a huge
// page), stay as they were stored while many more fill block after block,
// into the blocks of a huge page each that a large store takes.
TEST(WordStoreTest, KeepsEveryWordAsStored) {
  std::vector<std::string> words = {"", "a", "TCustomControl.GetPreferredBounds",
                                    std::string(size_t{100} * 1024, 'x'), "after the long one"};
  for (int i = 0; i < 20000; ++i) words.emplace_back("Word" + std::to_string(i));
  words.emplace_back(size_t{64} * 1024, 'y');
  words.emplace_back(size_t{3} * 1024 * 1024 + 5, 'z');
  for (int i = 0; i < 400000; ++i) words.emplace_back("Later" + std::to_string(i));
  words.emplace_back("last");

  WordStore store;
  std::vector<std::string_view> kept;
  kept.reserve(words.size());
  for (const std::string& word : words) kept.push_back(store.Store(word));
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(kept[i], words[i]) << "word " << i;
    EXPECT_NE(kept[i].data(), words[i].data()) << "word " << i << " is not a copy";
  }
}

}  // namespace
}  // namespace kestril
