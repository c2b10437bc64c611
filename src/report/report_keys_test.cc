#include "report/report_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestril {
namespace {

// Sets told by their content and by whether they are other sets' entries;
// pairs by their word's bytes and their set, and words alone: each gets one key, and the key
// gives back what it stands for, while the tables grow many times.
TEST(ReportKeysTest, GivesEachContentOneKeyAndBackWhatItStandsFor) {
  ReportKeys keys;
  std::map<std::pair<std::vector<uint32_t>, bool>, uint32_t> set_keys;
  std::map<std::pair<std::string, uint32_t>, uint32_t> pair_keys;
  std::map<std::string, std::pair<uint32_t, const char*>> word_keys;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t i = 0; i < 3000; ++i) {
      // Sets that differ in one candidate, in their length, or in being
      // external alone; the empty set too.
      std::vector<uint32_t> candidates;
      for (uint32_t c = 0; c < i % 5; ++c) candidates.push_back(i / 10 + c);
      bool external = i % 7 == 0;
      uint32_t set = keys.SetKey(candidates, external);
      auto [known_set, set_added] = set_keys.try_emplace({candidates, external}, set);
      EXPECT_EQ(known_set->second, set) << i;
      EXPECT_EQ(std::vector<uint32_t>(keys.Candidates(set).begin(), keys.Candidates(set).end()),
                candidates);
      EXPECT_EQ(keys.IsExternal(set), external);
      // Words that are prefixes of one another, the same word with other
      // sets, and the empty word.
      std::string word = i % 11 == 0 ? "" : "Word" + std::to_string(i % 400);
      std::string_view kept;
      uint32_t pair = keys.PairKey(word, set, &kept);
      EXPECT_EQ(kept, word);
      EXPECT_EQ(keys.Word(pair), word);
      EXPECT_EQ(keys.SetOf(pair), set);
      // A word's pairs share its key and its copy, whatever their sets.
      auto [known_word, word_added] = word_keys.try_emplace(word, keys.WordOf(pair), kept.data());
      EXPECT_EQ(known_word->second.first, keys.WordOf(pair)) << word;
      EXPECT_EQ(known_word->second.second, kept.data()) << word;
      auto [known_pair, pair_added] = pair_keys.try_emplace({word, set}, pair);
      EXPECT_EQ(known_pair->second, pair) << word << " with set " << set;
      if (round == 1) {
        EXPECT_FALSE(set_added || pair_added) << i;
      }
    }
  }
  auto expect_distinct = [](const auto& keyed) {
    std::set<uint32_t> seen;
    for (const auto& [what, key] : keyed) EXPECT_TRUE(seen.insert(key).second) << key;
  };
  expect_distinct(set_keys);
  expect_distinct(pair_keys);
  std::set<uint32_t> seen_words;
  for (const auto& [word, key] : word_keys)
    EXPECT_TRUE(seen_words.insert(key.first).second) << word;
}

// Threads that meet the same words and sets in other orders get the same
// keys, and the same kept copy of each word.
TEST(ReportKeysTest, ThreadsAskingForTheSameContentGetTheSameKey) {
  constexpr unsigned kThreads = 8;
  constexpr uint32_t kWords = 2003;  // a prime: each thread's order below visits every word
  ReportKeys keys;
  std::vector<std::vector<uint32_t>> found(kThreads, std::vector<uint32_t>(kWords));
  std::vector<std::vector<const char*>> copies(kThreads, std::vector<const char*>(kWords));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t n = 0; n < kWords; ++n) {
        uint32_t i = (n * (2 * t + 1) + t * 37) % kWords;  // each thread its own order
        std::vector<uint32_t> candidates{i % 50, i % 50 + 1};
        std::string word = "Shared.Word" + std::to_string(i);
        std::string_view kept;
        found[t][i] = keys.PairKey(word, keys.SetKey(candidates, false), &kept);
        copies[t][i] = kept.data();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (unsigned t = 1; t < kThreads; ++t) {
    EXPECT_EQ(found[t], found[0]) << "thread " << t;
    EXPECT_EQ(copies[t], copies[0]) << "thread " << t;
  }
  for (uint32_t i = 0; i < kWords; ++i) {
    EXPECT_EQ(keys.Word(found[0][i]), "Shared.Word" + std::to_string(i));
  }
}

}  // namespace
}  // namespace kestril
