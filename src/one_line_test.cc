/*
 * Runs a table of texts through OneLine and checks that HasControlCharacters reports exactly those
 * that the escaping alters.
 */
#include "one_line.h"

#include <gtest/gtest.h>

namespace kestril {
namespace {

TEST(OneLineTest, ControlCharactersAreWrittenOut) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // The NUL case passes its length of 5, since a string built from the bare literal would end at
  // the NUL.
  const Case cases[] = {
      {"plain/path r.json", "plain/path r.json"},
      {"no\ndir/r.json", "no\\ndir/r.json"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[31m\x7f", "\\x1b[31m\\x7f"},
      {"C:\\docs\\\xC3\xA9t\xC3\xA9", "C:\\docs\\\xC3\xA9t\xC3\xA9"},  // "\" and UTF-8 kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneLine(c.text), c.shown);
    EXPECT_EQ(HasControlCharacters(c.text), c.text != c.shown);
  }
}

}  // namespace
}  // namespace kestril
