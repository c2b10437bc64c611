#include "report/page_accounting.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestril {
namespace {

// A word is told by its bytes and a set by its address, whatever hash the
// caller gives: words that share a hash, and sets whose addresses mix into
// the same slot, still get numbers of their own, on the page that meets
// them first and on every page after, while the table grows many times.
TEST(PageAccountingTest, NumbersEachWordWithEachSetOnceWhateverTheHash) {
  constexpr size_t kSets = 300;
  std::vector<SharedCandidates> sets(kSets);
  for (uint32_t i = 0; i < kSets; ++i) {
    sets[i] = std::make_shared<const std::vector<uint32_t>>(std::vector<uint32_t>{i, i + 1});
  }
  std::vector<std::string> words(3000);
  // Some words long enough to differ only after the bytes the accounting
  // keeps of each.
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = (i % 5 == 0 ? "TCustomPresentationControl.Member" : "Word") + std::to_string(i);
  }
  // A hash of the word's own, one that many words share, and one that
  // cancels the set's address, so that every word with every set meets
  // the same slot.
  auto hash_of = [&](size_t word, size_t set) -> uint64_t {
    switch (word % 3) {
      case 0:
        return word * 1000003;
      case 1:
        return 7;
      default:
        return 7 ^ reinterpret_cast<uintptr_t>(sets[set].get());
    }
  };

  PageAccounting accounting(3);
  std::map<std::pair<size_t, size_t>, uint32_t> numbers;  // by (word, set)
  for (int page = 0; page < 2; ++page) {
    PageReport report;
    accounting.BeginPage(&report);
    EXPECT_EQ(report.numbering, 3u);
    for (size_t w = 0; w < words.size(); ++w) {
      for (size_t k = 0; k < 3; ++k) {
        size_t s = (w * 7 + k * 101) % kSets;
        uint32_t index = 0;
        PageReport::Entry* entry = accounting.Count(words[w], nullptr, true, &index);
        uint32_t number = accounting.SetCandidates(entry, hash_of(w, s), sets[s]);
        EXPECT_EQ(entry->number, number);
        EXPECT_EQ(entry->candidates, sets[s].get());
        EXPECT_EQ(entry->hash, hash_of(w, s));
        auto [known, added] = numbers.try_emplace({w, s}, number);
        EXPECT_EQ(known->second, number) << words[w] << " with set " << s << " on page " << page;
        EXPECT_EQ(added, page == 0);
      }
    }
  }
  // No number is given twice.
  std::set<uint32_t> given;
  for (const auto& [pair, number] : numbers) EXPECT_TRUE(given.insert(number).second) << number;
}

}  // namespace
}  // namespace kestril
