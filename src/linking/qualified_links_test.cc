#include "linking/qualified_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestril {
namespace {

// Stand-ins for the runs and pages links name: only their addresses count.
const char* Place(size_t n) {
  // Apart by more than any type's alignment.
  static const std::vector<char> places(size_t{1} << 20);
  return &places.at(n * 16);
}
const NameRun* RunAt(size_t n) { return reinterpret_cast<const NameRun*>(Place(n)); }
const TFileItem* PageAt(size_t n) { return reinterpret_cast<const TFileItem*>(Place(n)); }

TEST(QualifiedLinksTest, FindsWhatWasKeptByTheBytesAsWritten) {
  QualifiedLinks links;
  QualifiedLinks::Link found;
  uint32_t number = 0;
  EXPECT_FALSE(links.Find("A.Run", 7, found, number));
  EXPECT_EQ(links.Keep("A.Run", 7, {RunAt(1), PageAt(2), false, "<a href=\"a.htm\">"}), 0u);
  // The same key, other bytes.
  EXPECT_EQ(links.Keep("B.Run", 7, {RunAt(1), nullptr, true, ""}), 1u);
  ASSERT_TRUE(links.Find("A.Run", 7, found, number));
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(found.run, RunAt(1));
  EXPECT_EQ(found.target, PageAt(2));
  EXPECT_FALSE(found.tied);
  EXPECT_EQ(found.head, "<a href=\"a.htm\">");
  ASSERT_TRUE(links.Find("B.Run", 7, found, number));
  EXPECT_EQ(found.target, nullptr);
  EXPECT_TRUE(found.tied);
  EXPECT_EQ(found.head, "");
  EXPECT_EQ(number, 1u);
  // Case counts: the head's text is the word as written.
  EXPECT_FALSE(links.Find("a.Run", 7, found, number));
  EXPECT_FALSE(links.Find("A.Ru", 7, found, number));
}

std::string WordOf(int i) {
  std::string word = "U";
  word += std::to_string(i);
  word += ".Run";
  return word;
}

TEST(QualifiedLinksTest, KeepsEveryWordAsTheTableGrows) {
  QualifiedLinks links;
  constexpr int kWords = 20000;
  // Keys that share their upper halves often, to make long probe runs.
  auto key = [](int i) { return (uint64_t(i % 97) << 32) | uint64_t(i); };
  for (int i = 0; i < kWords; ++i) {
    std::string word = WordOf(i);
    links.Keep(word, key(i), {RunAt(i + 1), PageAt(i + 1), i % 2 == 0, "head" + std::to_string(i)});
  }
  for (int i = 0; i < kWords; ++i) {
    std::string word = WordOf(i);
    QualifiedLinks::Link found;
    uint32_t number = 0;
    ASSERT_TRUE(links.Find(word, key(i), found, number)) << word;
    EXPECT_EQ(number, static_cast<uint32_t>(i));
    EXPECT_EQ(found.target, PageAt(i + 1));
    EXPECT_EQ(found.tied, i % 2 == 0);
    EXPECT_EQ(found.head, "head" + std::to_string(i));
  }
}

TEST(QualifiedLinksTest, StartsAfreshPastItsBound) {
  QualifiedLinks links;
  // Each kept word fills most of a block: the bound is met after a few.
  const std::string head(QualifiedLinks::kBlockBytes - 100, 'h');
  const size_t bound = QualifiedLinks::kMaxBytes / QualifiedLinks::kBlockBytes;
  for (size_t i = 0; i < bound; ++i) {
    links.Keep(WordOf(static_cast<int>(i)), i, {RunAt(1), PageAt(i + 1), false, head});
  }
  QualifiedLinks::Link found;
  uint32_t number = 0;
  ASSERT_TRUE(links.Find(WordOf(0), 0, found, number));
  EXPECT_EQ(found.head, head);
  links.SetAccounted(number, 7);
  ASSERT_TRUE(links.Find(WordOf(0), 0, found, number));
  EXPECT_EQ(found.accounted, 7u);
  ASSERT_TRUE(links.Find(WordOf(bound - 1), bound - 1, found, number));
  EXPECT_EQ(found.target, PageAt(bound));
  // Past the bound: numbers start again, with nothing accounted.
  EXPECT_EQ(links.Keep(WordOf(bound), bound, {RunAt(1), PageAt(bound + 1), false, head}), 0u);
  EXPECT_FALSE(links.Find(WordOf(0), 0, found, number));
  ASSERT_TRUE(links.Find(WordOf(bound), bound, found, number));
  EXPECT_EQ(found.target, PageAt(bound + 1));
  EXPECT_EQ(found.accounted, QualifiedLinks::kNone);
  EXPECT_EQ(found.head, head);
  // A word too large to keep at all is left out.
  EXPECT_EQ(links.Keep("E.Run", 5,
                       {RunAt(1), PageAt(5), false, std::string(QualifiedLinks::kBlockBytes, 'h')}),
            QualifiedLinks::kNone);
  EXPECT_FALSE(links.Find("E.Run", 5, found, number));
}

}  // namespace
}  // namespace kestril
