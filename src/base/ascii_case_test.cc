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
  EXPECT_TRUE(EqualFolded("tWidget.Run", "TWIDGET.RUN"));
  EXPECT_FALSE(EqualFolded("na\xc3\xafve", "NA\xc3\x8fVE"));  // UTF-8 letters are not folded
  EXPECT_FALSE(EqualFolded("Run", "Runs"));
}

}  // namespace
}  // namespace kestril
