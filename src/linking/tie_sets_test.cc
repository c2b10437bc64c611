#include "linking/tie_sets.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace kestril {
namespace {

// Threads that intern the same ties at once get one copy of each, at one
// address, with the numbers given; a set of other sets' entries is a copy
// apart from the pages' set of the same numbers.
TEST(TieSetsTest, EveryThreadGetsTheOneCopyOfEachTie) {
  constexpr uint32_t kTies = 2000;
  constexpr int kThreads = 4;
  auto tie_of = [](uint32_t i) { return std::vector<uint32_t>{i, i + 1, 2 * i + 7}; };
  TieSets sets;
  std::vector<std::vector<const std::vector<uint32_t>*>> seen(
      kThreads, std::vector<const std::vector<uint32_t>*>(size_t{2} * kTies));
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t round = 0; round < 2 * kTies; ++round) {
        // Each thread meets the ties in an order of its own.
        uint32_t i = (round * 7 + static_cast<uint32_t>(t) * 613) % (2 * kTies);
        bool external = i >= kTies;
        seen[t][i] = sets.Intern(tie_of(i % kTies), external).get();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::map<const std::vector<uint32_t>*, uint32_t> owner;
  for (uint32_t i = 0; i < 2 * kTies; ++i) {
    ASSERT_NE(seen[0][i], nullptr);
    EXPECT_EQ(*seen[0][i], tie_of(i % kTies)) << i;
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][i], seen[0][i]) << i;
    EXPECT_TRUE(owner.emplace(seen[0][i], i).second) << i << " shares a copy";
  }
  EXPECT_EQ(sets.Intern(tie_of(5), false).get(), seen[0][5]);
  EXPECT_EQ(sets.Intern(tie_of(5), true).get(), seen[0][kTies + 5]);
}

}  // namespace
}  // namespace kestril
