#include "base/escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace kestril {
namespace {

// Plain stretches go out as they are and every other byte escaped, at the
// start, inside and at the end of the text.
TEST(EscapingTest, EscapesWhatMustBeAndKeepsTheRest) {
  struct Case {
    std::string text, url_path, html;
  };
  const Case cases[] = {
      {"", "", ""},
      {"P_U_A.htm", "P_U_A.htm", "P_U_A.htm"},
      {"../out/a-b~c", "../out/a-b~c", "../out/a-b~c"},
      {"&<>\"", "%26%3C%3E%22", "&amp;&lt;&gt;&quot;"},
      {"a b#c?d", "a%20b%23c%3Fd", "a b#c?d"},
      {"\xFFx\xC3\xA9", "%FFx%C3%A9", "\xFFx\xC3\xA9"},
      {"x&", "x%26", "x&amp;"},
  };
  for (const Case& c : cases) {
    std::string url_path = "[", html = "[";
    AppendUrlPathEscaped(url_path, c.text);
    AppendHtmlEscaped(html, c.text);
    EXPECT_EQ(url_path, "[" + c.url_path) << c.text;
    EXPECT_EQ(html, "[" + c.html) << c.text;
  }
}

}  // namespace
}  // namespace kestril
