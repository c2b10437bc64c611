#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kestril {
namespace {

// Text is checked eight bytes at a time while it is ASCII, so a fault must be
// found wherever it stands within such a block, and a sequence may straddle
// two blocks.
TEST(Utf8TextTest, FindsAFaultAnywhereInALongLine) {
  const std::string ascii = "abcdefghijklmnopqrstuvwx";  // three blocks of eight
  struct Case {
    size_t at;
    std::string put;  // replaces the byte at `at`
    bool text;
  };
  const Case cases[] = {
      {0, "a", true},
      {3, std::string(1, '\0'), false},
      {8, std::string(1, '\0'), false},
      {23, std::string(1, '\0'), false},
      {5, "\xFF", false},
      {15, "\x80", false},
      {7, "\xC3\xA9", true},           // across the first two blocks
      {6, "\xE2\x82\xAC", true},       // likewise, three bytes
      {23, "\xE2\x82", false},         // cut short at the end
      {10, "\xF0\x9F\x98\x80", true},  // four bytes inside a block
  };
  for (const Case& c : cases) {
    std::string line = ascii;
    line.replace(c.at, 1, c.put);
    EXPECT_EQ(IsUtf8Text(line), c.text) << "at " << c.at;
  }
}

}  // namespace
}  // namespace kestril
