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
  bool fresh = false;
  memo.Find("Run", kSame, fresh).link_size = 10;
  EXPECT_TRUE(fresh);
  memo.Find("run", kSame, fresh).link_size = 20;
  EXPECT_TRUE(fresh);
  struct Case {
    std::string_view word;
    uint64_t hash;
    uint32_t link_size;  // 0 when new
  };
  const Case cases[] = {
      {"Run", kSame, 10}, {"run", kSame, 20}, {"RUN", kSame, 0},
      {"Run", 8, 0},      {"Ru", kSame, 0},   {"Run.", kSame, 0},
  };
  for (const Case& c : cases) {
    PageWordMemo probe = memo;  // what a lookup adds stays out of the next case
    PageWordMemo::Outcome& found = probe.Find(c.word, c.hash, fresh);
    EXPECT_EQ(fresh, c.link_size == 0) << c.word << " " << c.hash;
    EXPECT_EQ(found.word, c.word);
    EXPECT_EQ(found.link_size, c.link_size) << c.word << " " << c.hash;
  }
  memo.BeginPage();
  EXPECT_EQ(memo.Find("Run", kSame, fresh).link_size, 0u);
  EXPECT_TRUE(fresh);
}

TEST(PageWordMemoTest, ManyWordsOnOnePageAreAllFoundOrForgottenWhole) {
  PageWordMemo memo;
  memo.BeginPage();
  std::vector<std::string> words;
  words.reserve(20000);
  for (int i = 0; i < 20000; ++i) words.push_back(std::string("W").append(std::to_string(i)));
  // Past the memo's bound it starts afresh: what it still answers is right.
  bool fresh = false;
  for (const std::string& word : words) {
    memo.Find(word, WordBytesHash(word), fresh).link_size = static_cast<uint32_t>(word.size());
    EXPECT_TRUE(fresh) << word;
  }
  // The words met last are the ones kept.
  size_t found = 0;
  for (auto word_it = words.rbegin(); word_it != words.rend(); ++word_it) {
    const std::string& word = *word_it;
    const PageWordMemo::Outcome& outcome = memo.Find(word, WordBytesHash(word), fresh);
    EXPECT_EQ(outcome.word, word);
    if (fresh) continue;
    ++found;
    EXPECT_EQ(outcome.link_size, word.size());
  }
  EXPECT_GT(found, 0u);
  EXPECT_LT(found, words.size());
}

TEST(PageWordMemoTest, TheHashesTellApartWhatTheyMust) {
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
  // Only the word's own bytes count, whatever stands around them.
  std::string_view padded = "xxabcdefghijklmnopqrstuvwxx";
  for (size_t from = 0; from < padded.size(); ++from) {
    for (size_t size = 0; from + size <= padded.size(); ++size) {
      std::string_view word = padded.substr(from, size);
      EXPECT_EQ(WordBytesHash(word), WordBytesHash(std::string(word))) << word;
    }
  }

  // The key reads the qualifier and the first byte as written; the rest of
  // the word it reads case-blind.
  const std::string_view apart[] = {"Run",         "run",         "TWidget.Run",
                                    "UWidget.Run", "TWidget.Rum", "Ru"};
  for (const std::string_view& a : apart) {
    for (const std::string_view& b : apart) {
      if (a != b) {
        EXPECT_NE(WordKey(ScanWord(a)), WordKey(ScanWord(b))) << a << " " << b;
      }
    }
  }
  EXPECT_EQ(WordKey(ScanWord("RUn")), WordKey(ScanWord("Run")));
  EXPECT_EQ(WordKey(ScanWord(std::string_view(padded).substr(2, 9))),
            WordKey(ScanWord("abcdefghi")));
}

}  // namespace
}  // namespace kestril
