#include "pages/text_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestril {
namespace {

// Texts stored from several threads at once, some larger than a block, keep
// their bytes for as long as the arena lives.
TEST(TextArenaTest, TextsStoredFromSeveralThreadsStayIntact) {
  TextArena arena;
  std::vector<std::string> texts;
  texts.reserve(4002);
  for (int i = 0; i < 4000; ++i)
    texts.emplace_back(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
  texts.emplace_back(size_t{40} << 20, 'L');  // larger than a block
  texts.emplace_back("after the large one");
  std::vector<std::string_view> stored(texts.size());
  std::vector<std::thread> threads;
  for (size_t worker = 0; worker < 3; ++worker) {
    threads.emplace_back([&, worker] {
      for (size_t i = worker; i < texts.size(); i += 3) stored[i] = arena.Store(texts[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(stored[i], texts[i]) << i;
    ASSERT_TRUE(texts[i].empty() || stored[i].data() != texts[i].data());
  }
}

}  // namespace
}  // namespace kestril
