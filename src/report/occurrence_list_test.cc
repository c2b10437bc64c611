#include "report/occurrence_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestril {
namespace {

// Copies each element, as the iterator decodes into a single Occurrences that its next step
// overwrites.
std::vector<Occurrences> ReadBack(const OccurrenceList& list) {
  std::vector<Occurrences> read;
  for (const Occurrences& occurrences : list) read.push_back(occurrences);
  return read;
}

bool Same(const Occurrences& a, const Occurrences& b) {
  return a.page == b.page && a.count == b.count && a.is_new == b.is_new;
}

TEST(OccurrenceListTest, GivesBackWhatWasAddedInOrder) {
  // The most the 31-bit count field holds; shifted left to make room for is_new it fills 32 bits,
  // five bytes at seven bits each.
  constexpr uint32_t kMaxCount = 0x7FFFFFFF;
  struct Case {
    const char* what;
    std::vector<Occurrences> added;
  };
  // The first step counts from page 0. From page 1 to 1048576 the step 1048575 zigzags to 2097150,
  // just below the 2^21 limit of the inline path; to 1048577 it gives 2^21 itself and goes through
  // PushBackLong.
  std::vector<Case> cases = {
      {"none", {}},
      {"page 0 first", {{0, 1, 0}, {1, 2, 1}, {2, 1, 0}}},
      {"steps back", {{9, 1, 0}, {3, 4, 0}, {2, 1, 1}, {2000, 1, 0}, {0, 1, 0}}},
      {"the extremes", {{UINT32_MAX, kMaxCount, 1}, {0, kMaxCount, 0}, {UINT32_MAX, 0, 1}}},
      {"the same page twice", {{70000, 300, 0}, {70000, 128, 1}}},
      // Around the largest step (a million either way) and count (63) that
      // take the short way.
      {"long steps",
       {{100000, 63, 1},
        {1, 1, 0},
        {1048576, 2, 1},
        {1, 64, 0},
        {1048577, 1, 0},
        {0, 1, 1},
        {1048576, 0, 0}}},
  };
  // Enough records to make the buffer grow many times. Pages go 37 forward or, on wrapping, 4062
  // back, and counts run from 1 to 200, so short and long records alternate.
  Case many{"many", {}};
  for (uint32_t i = 0; i < 5000; ++i) {
    many.added.push_back({i * 37 % 4099, i % 200 + 1, i % 3 == 0 ? 1u : 0u});
  }
  cases.push_back(many);
  for (const Case& c : cases) {
    OccurrenceList list;
    for (const Occurrences& occurrences : c.added) list.push_back(occurrences);
    EXPECT_EQ(list.size(), c.added.size()) << c.what;
    EXPECT_EQ(list.empty(), c.added.empty()) << c.what;
    std::vector<Occurrences> read = ReadBack(list);
    // Stops here on a mismatch, since the loop below indexes both vectors by the same position.
    ASSERT_EQ(read.size(), c.added.size()) << c.what;
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_TRUE(Same(read[i], c.added[i]))
          << c.what << " #" << i << ": " << read[i].page << " x" << read[i].count << " read for "
          << c.added[i].page << " x" << c.added[i].count;
    }
  }
}

// Occurrences of the page added last take more; those of another page, or
// of none yet, are refused. A count may outgrow its byte.
TEST(OccurrenceListTest, AddsToTheLastPageOnly) {
  struct Case {
    const char* what;
    std::vector<Occurrences> added;
    Occurrences more;
    bool taken;
    std::vector<Occurrences> read;
  };
  // With is_new in the low bit, count 63 is stored as 126 in one byte and 64 as 128 in two; 8000
  // takes two bytes and 17000 three.
  const Case cases[] = {
      {"none yet", {}, {0, 1, 0}, false, {}},
      {"the last page", {{5, 1, 0}, {9, 2, 1}}, {9, 3, 1}, true, {{5, 1, 0}, {9, 5, 1}}},
      {"another page", {{5, 1, 0}}, {4, 1, 0}, false, {{5, 1, 0}}},
      {"a page before", {{5, 1, 0}, {9, 1, 0}}, {5, 1, 0}, false, {{5, 1, 0}, {9, 1, 0}}},
      {"past a byte", {{300, 2, 0}, {100, 63, 0}}, {100, 1, 0}, true, {{300, 2, 0}, {100, 64, 0}}},
      {"past two", {{0, 8000, 1}}, {0, 9000, 1}, true, {{0, 17000, 1}}},
  };
  for (const Case& c : cases) {
    OccurrenceList list;
    for (const Occurrences& occurrences : c.added) list.push_back(occurrences);
    EXPECT_EQ(list.AddToLast(c.more), c.taken) << c.what;
    // Decodes as page 7 only if the record before it ends where the list believes and last_page_
    // is unchanged, whether AddToLast took the occurrences or refused them.
    list.push_back({7, 1, 0});  // the step from the last page is kept
    std::vector<Occurrences> expected = c.read;
    expected.push_back({7, 1, 0});
    std::vector<Occurrences> read = ReadBack(list);
    ASSERT_EQ(read.size(), expected.size()) << c.what;
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_TRUE(Same(read[i], expected[i]))
          << c.what << " #" << i << ": " << read[i].page << " x" << read[i].count;
    }
  }
}

// A count added to the last page may take more bytes than it did, however
// near the end of the list's room that page was written: after every
// number of pages added before it, pages far apart (three bytes a step).
TEST(OccurrenceListTest, AddingToTheLastPageGrowsItsCountAnywhere) {
  for (uint32_t before = 1; before <= 100; ++before) {
    OccurrenceList list;
    std::vector<Occurrences> expected;
    for (uint32_t i = 0; i < before; ++i) {
      expected.push_back({i * 600000, 1, 0});
      list.push_back(expected.back());
    }
    ASSERT_TRUE(list.AddToLast({expected.back().page, 0x7FFFFFFE, 0}));
    expected.back().count = 0x7FFFFFFF;
    list.push_back({7, 1, 0});
    expected.push_back({7, 1, 0});
    std::vector<Occurrences> read = ReadBack(list);
    ASSERT_EQ(read.size(), expected.size()) << before;
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_TRUE(Same(read[i], expected[i])) << before << " #" << i << ": " << read[i].count;
    }
  }
}

// A list that keeps only its first few counts every page added, and a page
// met again after the limit is still the same page, not another.
TEST(OccurrenceListTest, KeepsTheFirstFewAndCountsTheRest) {
  struct Step {
    Occurrences occurrences;
    bool again;  // added with AddToLast, which must take it
  };
  const std::vector<Step> steps = {
      {{4, 1, 0}, false}, {{4, 2, 0}, true},  {{9, 1, 1}, false}, {{2, 5, 0}, false},
      {{2, 1, 0}, true},  {{7, 1, 0}, false}, {{7, 3, 0}, true},  {{8, 1, 0}, false},
  };
  // What a list that keeps everything reads back, and the pages there are.
  const std::vector<Occurrences> whole = {{4, 3, 0}, {9, 1, 1}, {2, 6, 0}, {7, 4, 0}, {8, 1, 0}};
  for (uint32_t limit : {0u, 1u, 2u, 3u, 5u, 9u}) {
    SCOPED_TRACE(::testing::Message() << "keeping " << limit);
    OccurrenceList list;
    list.KeepOnly(limit);
    for (const Step& step : steps) {
      if (step.again) {
        EXPECT_TRUE(list.AddToLast(step.occurrences)) << step.occurrences.page;
      } else {
        EXPECT_FALSE(list.AddToLast(step.occurrences)) << step.occurrences.page;
        list.push_back(step.occurrences);
      }
    }
    EXPECT_EQ(list.size(), whole.size());
    std::vector<Occurrences> read = ReadBack(list);
    ASSERT_EQ(read.size(), std::min<size_t>(limit, whole.size()));
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_TRUE(Same(read[i], whole[i]))
          << "#" << i << ": " << read[i].page << " x" << read[i].count;
    }
  }
}

}  // namespace
}  // namespace kestril
