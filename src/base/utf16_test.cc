/*
 * Checks the two conversions against each other and against fixed results. The first test sends
 * text to UTF-8 and back, lone and reversed surrogates included. The second decodes invalid bytes
 * and expects replacement characters in their place.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

namespace kestril {
namespace {

TEST(Utf16Test, RoundTripsEveryKindOfCharacter) {
  const std::u16string cases[] = {
      u"",
      u"plain.htm",
      u"\u00e9t\u00e9",
      u"\u0421\u0442\u0440",
      u"\u4e2d\u6587",
      u"\U0001F600 emoji",
      u"\xD800 lone high",
      u"lone low \xDC00",
      u"\xDC00\xD800 reversed",
  };
  for (const std::u16string& text : cases) EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // A round trip would also pass if both directions shared a mistake, so the exact bytes are
  // compared here.
  EXPECT_EQ(Utf16ToUtf8(u"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Utf16Test, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  // Decoding resumes one byte after a refused lead, so the four bytes past U+10FFFF give four
  // replacements, not one.
  const std::pair<std::string, std::u16string> cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                                      // never a lead byte
      {"\xC3", u"\uFFFD"},                                // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // an overlong "/"
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE4\xB8"
       "x",
       u"\uFFFD\uFFFDx"},  // continuation missing
  };
  for (const auto& [utf8, utf16] : cases) EXPECT_EQ(Utf8ToUtf16(utf8), utf16) << utf8;
}

}  // namespace
}  // namespace kestril
