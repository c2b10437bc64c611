#include "linking/qualified_links.h"

#include <gtest/gtest.h>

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
  EXPECT_FALSE(links.Find("A.Run", 7, found));
  links.Keep("A.Run", 7, {RunAt(1), PageAt(2), false, "<a href=\"a.htm\">"});
  links.Keep("B.Run", 7, {RunAt(1), nullptr, true, ""});  // the same key, other bytes
  ASSERT_TRUE(links.Find("A.Run", 7, found));
  EXPECT_EQ(found.run, RunAt(1));
  EXPECT_EQ(found.target, PageAt(2));
  EXPECT_FALSE(found.tied);
  EXPECT_EQ(found.head, "<a href=\"a.htm\">");
  ASSERT_TRUE(links.Find("B.Run", 7, found));
  EXPECT_EQ(found.target, nullptr);
  EXPECT_TRUE(found.tied);
  EXPECT_EQ(found.head, "");
  // Case counts: the head's text is the word as written.
  EXPECT_FALSE(links.Find("a.Run", 7, found));
  EXPECT_FALSE(links.Find("A.Ru", 7, found));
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
    ASSERT_TRUE(links.Find(word, key(i), found)) << word;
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
  ASSERT_TRUE(links.Find(WordOf(0), 0, found));
  EXPECT_EQ(found.head, head);
  ASSERT_TRUE(links.Find(WordOf(bound - 1), bound - 1, found));
  EXPECT_EQ(found.target, PageAt(bound));
  links.Keep(WordOf(bound), bound, {RunAt(1), PageAt(bound + 1), false, head});  // past the bound
  EXPECT_FALSE(links.Find(WordOf(0), 0, found));
  ASSERT_TRUE(links.Find(WordOf(bound), bound, found));
  EXPECT_EQ(found.target, PageAt(bound + 1));
  EXPECT_EQ(found.head, head);
  // A word too large to keep at all is left out.
  links.Keep("E.Run", 5,
             {RunAt(1), PageAt(5), false, std::string(QualifiedLinks::kBlockBytes, 'h')});
  EXPECT_FALSE(links.Find("E.Run", 5, found));
}

}  // namespace
}  // namespace kestril
