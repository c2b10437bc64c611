#include "linking/page_word_memo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestril {
namespace {

TEST(PageWordMemoTest, FindsWhatWasAddedByTheWordAsWrittenUntilTheNextPage) {
  PageWordMemo memo;
  memo.BeginPage();
  // Same hash on purpose: words are told apart by their bytes.
  const uint64_t kSame = 7;
  PageWordMemo::Outcome& run = memo.Add("Run", kSame);
  memo.link_text() += "<a>Run</a>";
  run.link_end = static_cast<uint32_t>(memo.link_text().size());
  memo.Add("run", kSame);
  struct Case {
    std::string_view word;
    uint64_t hash;
    bool found;
  };
  const Case cases[] = {
      {"Run", kSame, true}, {"run", kSame, true}, {"RUN", kSame, false},
      {"Run", 8, false},    {"Ru", kSame, false}, {"Run.", kSame, false},
  };
  for (const Case& c : cases) {
    PageWordMemo::Outcome* found = memo.Find(c.word, c.hash);
    EXPECT_EQ(found != nullptr, c.found) << c.word << " " << c.hash;
    if (found) {
      EXPECT_EQ(found->word, c.word);
    }
  }
  EXPECT_EQ(memo.LinkOf(*memo.Find("Run", kSame)), "<a>Run</a>");
  EXPECT_EQ(memo.LinkOf(*memo.Find("run", kSame)), "");
  memo.BeginPage();
  EXPECT_EQ(memo.Find("Run", kSame), nullptr);
  EXPECT_TRUE(memo.link_text().empty());
}

TEST(PageWordMemoTest, ManyWordsOnOnePageAreAllFoundOrForgottenWhole) {
  PageWordMemo memo;
  memo.BeginPage();
  std::vector<std::string> words;
  words.reserve(20000);
  for (int i = 0; i < 20000; ++i) words.push_back(std::string("W").append(std::to_string(i)));
  // Past the memo's bound it starts afresh: what it still answers is right.
  for (const std::string& word : words) {
    memo.Add(word, WordBytesHash(word)).link_begin = static_cast<uint32_t>(word.size());
  }
  size_t found = 0;
  for (const std::string& word : words) {
    const PageWordMemo::Outcome* outcome = memo.Find(word, WordBytesHash(word));
    if (!outcome) continue;
    ++found;
    EXPECT_EQ(outcome->word, word);
    EXPECT_EQ(outcome->link_begin, word.size());
  }
  EXPECT_GT(found, 0u);
  EXPECT_NE(memo.Find(words.back(), WordBytesHash(words.back())), nullptr);
}

TEST(PageWordMemoTest, TheHashReadsEveryByte) {
  const std::string_view words[] = {
      "",          "a",        "A",           "ab",          "abcdefgh",
      "abcdefghi", "abcdefgi", "TWidget.Run", "TWidget.Rum", "UWidget.Run"};
  for (const std::string_view& a : words) {
    for (const std::string_view& b : words) {
      if (a != b) {
        EXPECT_NE(WordBytesHash(a), WordBytesHash(b)) << a << " " << b;
      }
    }
  }
  std::string padded = "xxabcdefghixx";
  EXPECT_EQ(WordBytesHash(std::string_view(padded).substr(2, 9)), WordBytesHash("abcdefghi"));
}

}  // namespace
}  // namespace kestril
