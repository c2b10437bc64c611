#include "linking/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestril {
namespace {

TEST(WordsTest, ExactlyTheDelimiterBytesEndAWord) {
  std::string delimiters;
  for (int c = 0; c < 256; ++c) {
    const std::string text = std::string("a") + static_cast<char>(c) + "b";
    ScannedWord word;
    size_t at = 0;
    ASSERT_TRUE(NextWord(text, at, text.size(), word));
    if (word.core == "a") delimiters += static_cast<char>(c);
  }
  EXPECT_EQ(delimiters, std::string("\b\n\r !\"#$%&'()*,-/:;?@[\\]^`{|}~"));
}

std::vector<std::string> Cores(std::string_view text) {
  std::vector<std::string> cores;
  ScannedWord word;
  for (size_t at = 0; NextWord(text, at, text.size(), word);) {
    EXPECT_EQ(text.substr(word.start, word.core.size()), word.core);
    cores.push_back(std::string(word.core) + (word.full_stop ? "|." : ""));
  }
  return cores;
}

TEST(WordsTest, NextWordSplitsAtDelimitersAndLeavesOneFullStop) {
  struct Case {
    std::string text;
    std::vector<std::string> cores;  // "|." marks a full stop left out
  };
  const Case cases[] = {
      {"See TBar.Run.", {"See", "TBar.Run|."}},
      {"Run.. x", {"Run.|.", "x"}},
      {"Foo,Bar Foo+Bar a=b x>y", {"Foo", "Bar", "Foo+Bar", "a=b", "x>y"}},
      {"two\twords \x80\xff", {"two\twords", "\x80\xff"}},
      {"&nbsp;", {"nbsp"}},
      {" \r\n.", {"|."}},
      {"", {}},
      {"!?", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Cores(c.text), c.cores) << c.text;
}

// The scanner finds words with NextWord and a resolver describes a core with
// ScanWord: both must describe the same word alike, or lookups fail.
TEST(WordsTest, NextWordAndScanWordDescribeAWordAlike) {
  for (std::string text : {"Run", "TBar.Run", "u.b.run", ".Run", "A..B", "Run.", "x.Run.",
                           "\xc3\xa9t\xc3\xa9.Caf\xc3\xa9"}) {
    ScannedWord found;
    size_t at = 0;
    ASSERT_TRUE(NextWord(text, at, text.size(), found));
    ScannedWord described = ScanWord(found.core);
    EXPECT_EQ(found.core, described.core) << text;
    EXPECT_EQ(found.last_dot, described.last_dot) << text;
    EXPECT_EQ(found.last_hash, described.last_hash) << text;
    std::string_view core = found.core;
    std::string_view last =
        core.substr(core.rfind('.') == std::string_view::npos ? 0 : core.rfind('.') + 1);
    EXPECT_EQ(found.last_hash, NameHash(last)) << text;
  }
}

}  // namespace
}  // namespace kestril
