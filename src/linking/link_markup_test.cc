#include "linking/link_markup.h"

#include <gtest/gtest.h>

namespace kestril {
namespace {

TEST(LinkMarkupTest, NamesThatCouldBreakMarkupAreEscaped) {
  struct Case {
    std::string file_name;
    std::string dotted_name;
    std::string head;
  };
  const Case cases[] = {
      {"P_U_A_Run", "P.U.A.Run", R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">)"},
      {"P_a\"b&c#d%e f<g>?", "P.a\"b&c#d%e f<g>?",
       R"(<a href="P_a%22b%26c%23d%25e%20f%3Cg%3E%3F.htm" title="P.a&quot;b&amp;c#d%e f&lt;g&gt;?">)"},
      {"P_b\\s`{|}^\x7f\x01", "P.b\\s",
       R"(<a href="P_b%5Cs%60%7B%7C%7D%5E%7F%01.htm" title="P.b\s">)"},
      // Bytes of UTF-8 names stay as they are; so do ' and =, harmless in a quoted value.
      {"P_caf\xc3\xa9'=", "P.caf\xc3\xa9'=",
       "<a href=\"P_caf\xc3\xa9'=.htm\" title=\"P.caf\xc3\xa9'=\">"},
  };
  for (const Case& c : cases) {
    std::string head;
    AppendLinkHead(head, c.file_name, c.dotted_name);
    EXPECT_EQ(head, c.head) << c.file_name;
    // A head without escapes may be written straight from the names.
    bool plain =
        c.head == R"(<a href=")" + c.file_name + R"(.htm" title=")" + c.dotted_name + "\">";
    EXPECT_EQ(LinkHeadIsPlain(c.file_name, c.dotted_name), plain) << c.file_name;
    if (!plain) continue;
    std::string plain_head;
    AppendPlainLinkHead(plain_head, c.file_name, c.dotted_name);
    EXPECT_EQ(plain_head, c.head);
  }
  // Either name alone can need an escape.
  EXPECT_FALSE(LinkHeadIsPlain("P_a&b", "P.ab"));
  EXPECT_FALSE(LinkHeadIsPlain("P_ab", "P.a&b"));
}

TEST(LinkMarkupTest, ALinkHoldsItsTextAsItStandsOnThePage) {
  std::string out = "See ";
  AppendLink(out, R"(<a href="P_Run.htm" title="P.Run">)", "TWidget.Run");
  EXPECT_EQ(out, R"(See <a href="P_Run.htm" title="P.Run">TWidget.Run</a>)");
}

}  // namespace
}  // namespace kestril
