#include "pages/page_text.h"

#include <gtest/gtest.h>

#include <random>

namespace kestril {
namespace {

TEST(PageTextTest, LineRules) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"\n", ""},
      {"a", "a"},
      {"a\n", "a"},
      {"a\r\n", "a"},
      {"a\nb", "a\r\nb"},
      {"a\nb\n", "a\r\nb"},
      {"a\r\nb\r\n", "a\r\nb"},
      {"a\n\n", "a\r\n"},
      {"a\r\n\r\n", "a\r\n"},
      {"ab\rcd\n", "abcd"},
      {"a\r", "a"},
      {"a\r\r\n", "a"},
      {"a\n\r", "a\r\n"},
      {"a\nb\n\x1azzz\n", "a\r\nb"},
      {"\x1a"
       "a",
       ""},
      {"a\nb\x1a"
       "c\nd",
       "a\r\nb"},
      {"a\n\n\x1a", "a\r\n"},
      {std::string(1000, 'x') + "\n", std::string(1000, 'x')},
      {"ab\r\r\ncd\re\n\nf\r", "ab\r\ncde\r\n\r\nf"},
      {"\r\n\n\r\r\nx\rx", "\r\n\r\n\r\nxx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageTextFromFile(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
    std::string in_place = c.bytes;
    ConvertToPageText(in_place);
    EXPECT_EQ(in_place, c.text) << ::testing::PrintToString(c.bytes);
  }
}

// Converting `bytes` where they stand gives what copying them gives, and
// says whether they were a written page: the text and one CR LF.
void ExpectConvertedInPlaceAsCopied(const std::string& bytes) {
  std::string text = PageTextFromFile(bytes);
  std::string in_place = bytes;
  bool as_written = ConvertToPageText(in_place);
  EXPECT_EQ(in_place, text) << ::testing::PrintToString(bytes);
  EXPECT_EQ(as_written, bytes == text + "\r\n") << ::testing::PrintToString(bytes);
}

// Pages are mostly in CR LF form already and are then taken as they are;
// the test for that form looks at many bytes at once, so a lone CR or LF or a
// Ctrl-Z at every place, across the seams between those groups, must give
// what the line rules give.
TEST(PageTextTest, TakesTextInPlaceExactlyWhenItIsInFinalForm) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a", "bc", "\r\n", "\r", "\n", "\x1a"};
  // Short texts of many line ends, and long ones with long lines, as pages
  // have, that are read many bytes at a time.
  std::discrete_distribution<int> many_ends({40, 20, 25, 2, 2, 1});
  std::discrete_distribution<int> long_lines({400, 200, 6, 1, 1, 1});
  for (int round = 0; round < 40000; ++round) {
    bool short_text = round % 2 == 0;
    std::discrete_distribution<int>& pick = short_text ? many_ends : long_lines;
    std::string bytes;
    size_t target = random() % (short_text ? 80 : 400);
    while (bytes.size() < target) bytes += pieces[pick(random)];
    ExpectConvertedInPlaceAsCopied(bytes);
  }
}

TEST(PageTextTest, ALoneLineEndOrCtrlZAnywhereInALongLineIsSeen) {
  // Long stretches without line ends are passed over many bytes at a time:
  // a stray byte at any place, also at the end of such a stretch, counts.
  for (std::string stray : {"\r", "\n", "\x1a", "\r\n"}) {
    for (size_t at = 0; at <= 100; ++at) {
      std::string bytes = std::string(100, 'a') + "\r\n";
      bytes.insert(at, stray);
      ExpectConvertedInPlaceAsCopied(bytes);
    }
  }
}

TEST(PageTextTest, AncestorNameFollowsTheClassHierarchyMarker) {
  const std::string marker(kClassHierarchyMarker);
  EXPECT_EQ(marker.size(), 168u);
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"no marker", std::nullopt},
      {"x" + marker + "TBar</td>" + marker + "TOther<", "TBar"},
      {marker + " TBar </td>", " TBar "},
      {marker + "TBar", ""},
      {marker + "<", ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> found = AncestorNameText(c.text);
    EXPECT_EQ(found.has_value(), c.name.has_value());
    if (found && c.name) {
      EXPECT_EQ(std::string(*found), *c.name);
    }
  }
  // Written with LF line ends in the file, the marker still matches once read.
  std::string lf_file = "a\n" + marker + "B<";
  for (size_t at = lf_file.find("\r\n"); at != std::string::npos; at = lf_file.find("\r\n")) {
    lf_file.erase(at, 1);
  }
  EXPECT_EQ(AncestorNameText(PageTextFromFile(lf_file)), std::optional<std::string_view>("B"));
}

}  // namespace
}  // namespace kestril
