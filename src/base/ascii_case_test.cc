#include "base/ascii_case.h"

#include <gtest/gtest.h>

namespace kestril {
namespace {

TEST(AsciiCaseTest, OnlyTheLettersAToZChange) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string expected = all;
  for (char c = 'a'; c <= 'z'; ++c)
    expected[static_cast<unsigned char>(c)] = static_cast<char>(c - 'a' + 'A');
  EXPECT_EQ(AsciiUpperCase(all), expected);  // "@", "[", "`", "{" and bytes from 128 stay
  // Folded eight at a time, with any bytes left over one at a time.
  for (size_t size = 0; size <= 19; ++size) {
    for (size_t from : {size_t{60}, size_t{90}, size_t{120}}) {
      EXPECT_EQ(AsciiUpperCase(all.substr(from, size)), expected.substr(from, size)) << size;
    }
  }
  EXPECT_TRUE(EqualFolded("tWidget.Run", "TWIDGET.RUN"));
  EXPECT_FALSE(EqualFolded("na\xc3\xafve", "NA\xc3\x8fVE"));  // UTF-8 letters are not folded
  EXPECT_FALSE(EqualFolded("Run", "Runs"));
}

TEST(AsciiCaseTest, FoldsToComparesEveryByteAsEqualFoldedDoes) {
  // Each byte value at each place of texts long enough for a whole block of
  // eight and a partial one, against the same text in upper case.
  for (size_t size : {1, 7, 8, 9, 17}) {
    for (size_t at = 0; at < size; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string text(size, 'q');
        text[at] = static_cast<char>(c);
        std::string upper = AsciiUpperCase(text);
        ASSERT_TRUE(FoldsTo(text, upper)) << size << " " << at << " " << c;
        for (char other : {'@', '[', '`', '{', 'Q', '\x80', '\xe1'}) {
          std::string changed = upper;
          changed[at] = other;
          ASSERT_EQ(FoldsTo(text, changed), EqualFolded(text, changed))
              << size << " " << at << " " << c << " " << other;
        }
      }
    }
  }
  EXPECT_TRUE(FoldsTo("", ""));
  EXPECT_FALSE(FoldsTo("Run", "RUNS"));
  EXPECT_FALSE(FoldsTo("na\xc3\xafve", "NA\xc3\x8fVE"));
}

}  // namespace
}  // namespace kestril
