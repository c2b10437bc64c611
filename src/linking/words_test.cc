/*
 * Checks how text is cut into words and how each word is described. The first tests compare
 * NextWord with literal expectations: which bytes end a word, and where a full stop is split off.
 * The later ones compare two routes to the same answer: NextWord against ScanWord on the core it
 * found, then NextWord against a byte-at-a-time reference loop run over many altered texts.
 * Described turns each word into a string, so one comparison of vectors covers all fields at once.
 */
#include "linking/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii_case.h"

namespace kestril {
namespace {

TEST(WordsTest, ExactlyTheDelimiterBytesEndAWord) {
  std::string delimiters;
  for (int c = 0; c < 256; ++c) {
    const std::string text = std::string("a") + static_cast<char>(c) + "b";
    ScannedWord word;
    size_t at = 0;
    ASSERT_TRUE(NextWord(text, at, text.size(), word));
    // The core is "a" just when c ended the word. For "." the word runs on and its core is "a.b",
    // so "." is not collected.
    if (word.core == "a") delimiters += static_cast<char>(c);
  }
  // Ascending byte order, because c counts upwards.
  EXPECT_EQ(delimiters, std::string("\b\n\r !\"#$%&'()*,-/:;?@[\\]^`{|}~"));
}

std::vector<std::string> Cores(std::string_view text) {
  std::vector<std::string> cores;
  ScannedWord word;
  for (size_t at = 0; NextWord(text, at, text.size(), word);) {
    // Ties start to the whole text, not to the place where the scan resumed.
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
  // Only one dot is split off: "Run.." gives the core "Run." plus a full stop, shown as "Run.|.".
  // A lone "." is still a word, with an empty core.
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
  // The texts ending in "." matter most: in "x.Run." the last dot of the word is the full stop, so
  // NextWord has to search again and report the dot at 1, which is what ScanWord finds in "x.Run".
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

// The scanner's words as a plain loop finds them, one byte at a time.
bool PlainNextWord(std::string_view text, size_t& at, size_t end, ScannedWord& word) {
  const std::string_view delimiters("\b\n\r !\"#$%&'()*,-/:;?@[\\]^`{|}~");
  auto is_delimiter = [&](char c) { return delimiters.find(c) != std::string_view::npos; };
  while (at < end && is_delimiter(text[at])) ++at;
  if (at == end) return false;
  size_t start = at;
  size_t last_dot = std::string_view::npos;
  size_t dot_before = std::string_view::npos;
  // Remembers the last two dots, since the last one may turn out to be the full stop. For "x.Run."
  // last_dot ends as 5 and dot_before as 1, and 1 is the one that lies in the core.
  for (; at < end && !is_delimiter(text[at]); ++at) {
    if (text[at] == '.') {
      dot_before = last_dot;
      last_dot = at - start;
    }
  }
  std::string_view found = text.substr(start, at - start);
  word.start = start;
  word.full_stop = found.back() == '.';
  word.core = word.full_stop ? found.substr(0, found.size() - 1) : found;
  word.last_dot = word.full_stop ? dot_before : last_dot;
  std::string last(
      word.core.substr(word.last_dot == std::string_view::npos ? 0 : word.last_dot + 1));
  // Hashes the upper-cased segment, so a match with NextWord also shows that its hash does not
  // depend on ASCII case.
  word.last_hash = NameHash(AsciiUpperCase(last));
  return true;
}

std::vector<std::string> Described(std::string_view text, size_t end, bool plain) {
  std::vector<std::string> words;
  ScannedWord word;
  // The position after each word is part of its string too, so a scan that stops at the wrong byte
  // fails even if the word itself is right.
  for (size_t at = 0; plain ? PlainNextWord(text, at, end, word) : NextWord(text, at, end, word);) {
    words.push_back(std::to_string(word.start) + " " + std::string(word.core) + " " +
                    std::to_string(word.full_stop) + " " + std::to_string(word.last_dot) + " " +
                    std::to_string(word.last_hash) + " " + std::to_string(at));
  }
  return words;
}

TEST(WordsTest, NextWordFindsWhatAPlainByteLoopFinds) {
  // Every byte value at every place of short texts of words, dots and
  // delimiters, each text scanned whole and with its last bytes left out.
  const char* texts[] = {"q", "Run", "a.b", "Run.", "TBar.Run", "x..Run. y", "Ab.Cd.Efghijkl.mn op",
                         "a b", ". .", "0123456789abcdefg",
                         // Words and dots across the sixteen-byte steps.
                         "TAbcdefghijklmnopq.Rstuvwxyz0123456789.ABCDEFGHIJKLMNOPQRS. tu.vw xy."};
  for (std::string_view base : texts) {
    for (size_t at = 0; at < base.size(); ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string text(base);
        text[at] = static_cast<char>(c);
        // The view keeps its full length while end shrinks, so a sixteen-byte step may load bytes
        // from beyond end, which must not count. With end equal to at, the altered byte is the
        // first one outside: for at = 5 in "0123456789abcdefg" the word must be "01234" whatever
        // byte follows.
        for (size_t end : {text.size(), text.size() - 1, at}) {
          ASSERT_EQ(Described(text, end, false), Described(text, end, true))
              << base << " " << at << " " << c << " " << end;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestril
