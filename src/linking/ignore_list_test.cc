/*
 * Checks how an ignore list is read from text and looked up, then how the UTF-8 helpers treat bad
 * bytes. The list tests parse text held in memory and query the resulting list, or compare the
 * exact error when parsing must fail. The last test holds cleaning and validation against one
 * table, so the two helpers must agree about what is valid.
 */
#include "linking/ignore_list.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace kestril {
namespace {

TEST(IgnoreListTest, OneWordALineComparedLikePageNames) {
  IgnoreList list;
  // The byte order mark is a literal of its own because a hex escape takes every hex digit after
  // it, and the C of "Create" is one. "Last" has no line break, so the end of the text must end a
  // word too.
  ASSERT_TRUE(IgnoreList::Parse("\xEF\xBB\xBF"
                                "Create\r\n"
                                "  count\t\n"
                                "\n"
                                "   \n"
                                "# Free\n"
                                "  #Items\n"
                                "TWidget.Run\n"
                                "\xC3\xA9t\xC3\xA9\n"
                                "Last",
                                "words.txt", &list)
                  .ok());
  struct Case {
    const char* word;
    bool ignored;
  };
  // A dotted word matches only as a whole: listing "TWidget.Run" ignores neither "Run" nor
  // "TWidget.Create".
  const Case cases[] = {
      {"Create", true},
      {"CREATE", true},
      {"create", true},
      {"Count", true},
      {"Free", false},
      {"# Free", false},
      {"Items", false},
      {"#Items", false},
      {"", false},
      {"   ", false},
      {"TWidget.Create", false},
      {"TWidget.Run", true},
      {"twidget.RUN", true},
      {"Run", false},
      {"\xC3\xA9t\xC3\xA9", true},
      {"\xC3\x89T\xC3\x89", false},  // only ASCII letters are case-blind
      {"Last", true},
      {"Creat", false},
      {"Createe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list.Contains(c.word), c.ignored) << c.word;
}

TEST(IgnoreListTest, TextThatIsNotUtf8IsAnErrorNamingFileAndLine) {
  // The length 13 carries the second text past its NUL up to "unt"; built from the pointer alone
  // it would stop after "Co" and hold no fault.
  const std::pair<std::string, std::string> cases[] = {
      {"Create\n\xFF\xFE garbage\n", "line 2"},
      {std::string("Create\nCo\0unt\n", 13), "line 2"},
      {"ok\nok\n\xC0\xAF\n", "line 3"},  // an overlong "/"
      {"\xED\xA0\x80\n", "line 1"},      // a surrogate
      {"word \xE2\x82\n", "line 1"},     // cut short
  };
  for (const auto& [text, line] : cases) {
    IgnoreList list;
    Status status = IgnoreList::Parse(text, "words.txt", &list);
    EXPECT_EQ(status.code(), Status::Code::kIoError);
    EXPECT_EQ(status.message(),
              "cannot read ignore list 'words.txt': " + line + " is not UTF-8 text");
  }
}

TEST(IgnoreListTest, AHugeLineIsOneWord) {
  std::string huge(1 << 20, 'x');
  IgnoreList list;
  ASSERT_TRUE(IgnoreList::Parse("Create\n" + huge + "\nCount\n", "words.txt", &list).ok());
  EXPECT_TRUE(list.Contains(huge));
  EXPECT_TRUE(list.Contains("count"));
  // One byte more must miss, which a list comparing only a cut-off start of the word would get
  // wrong.
  EXPECT_FALSE(list.Contains(huge + "x"));
}

TEST(Utf8Test, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string valid;
  };
  // Each faulty byte gets its own U+FFFD, not each broken sequence: the two bytes E2 82 become
  // two.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      // Faults first and last, with valid text of both kinds between.
      {"\xFF"
       "ab\xC3\xA9"
       "c\x80",
       "\xEF\xBF\xBD"
       "ab\xC3\xA9"
       "c\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendValidUtf8(out, c.bytes);
    EXPECT_EQ(out, c.valid);
    // Text counts as valid here exactly when cleaning leaves it unchanged.
    EXPECT_EQ(IsUtf8Text(c.bytes), c.bytes == c.valid);
  }
}

}  // namespace
}  // namespace kestril
