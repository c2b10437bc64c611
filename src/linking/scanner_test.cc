#include "linking/scanner.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace kestril {
namespace {

using testing::MakeSortedTree;
using testing::PageNamed;

// Run is a member of P_U_A; the pages are parsed on P_U_B, where Run has one candidate.
class ScannerTest : public ::testing::Test {
 protected:
  ScannerTest()
      : tree_(MakeSortedTree({"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_Copy", "P_U_nbsp"})),
        index_(tree_),
        heads_(index_) {}

  std::string Parse(std::string_view source, const char* page = "P_U_B") {
    WordResolver resolver(index_, false);
    LinkWriter links(heads_);
    std::string out;
    ParsePage(PageNamed(tree_, page), source, index_, resolver, links, out);
    return out;
  }

  PageTree tree_;
  PageIndex index_;
  LinkHeads heads_;
};

const char kRun[] = R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">Run</a>)";

TEST_F(ScannerTest, TagsTextAndModes) {
  struct Case {
    const char* source;
    std::string expected;
  };
  const std::string run = kRun;
  const Case cases[] = {
      {"See Run.", "See " + std::string(R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">Run</a>.)")},
      {R"(<a href="x">Run</a> Run)", R"(<a href="x">Run</a> )" + run},
      // Inside a link, other tags do not end it: no link is nested in another.
      {R"(<a href="x"><b>Run</b></a><b>Run</b>)",
       R"(<a href="x"><b>Run</b></a><b>)" + run + "</b>"},
      {"<A>Run</A>Run", "<A>Run</A>" + run},
      {"<a>Run", "<a>Run"},
      {"<br/>Run", "<br/>" + run},
      {"<a\nhref=x>Run</a>", "<a\nhref=x>" + run + "</a>"},
      {"<title>TFoo</title>Run", "<title>P.U.B</title>" + run},
      {"<TiTlE>x y</TITLE>", "<TiTlE>P.U.B</TITLE>"},
      {"<title></title>", "<title></title>"},
      {"<title>\r\n</title>", "<title>P.U.B</title>"},
      {"<!-- Run -->Run", "<!-- Run -->" + run},
      {"Run,Run", run + "," + run},
      {"Run+Run a=Run x>Run Run\tRun", "Run+Run a=Run x>Run Run\tRun"},
      {"&nbsp;Run", "&nbsp;" + run},
      {"&copy; and Copy", R"(&copy; and <a href="P_U_Copy.htm" title="P.U.Copy">Copy</a>)"},
      {"&Run and Run;", "&" + run + " and " + run + ";"},
      // A "<" with no ">" after it: the rest is one tag, copied as it is.
      {"Run <b Run", run + " <b Run"},
      // Script and style text is left alone, even what looks like a tag in it.
      {"<script>if (a<b) Run();</script>Run", "<script>if (a<b) Run();</script>" + run},
      {"<STYLE type=x>Run</style>Run", "<STYLE type=x>Run</style>" + run},
      {"<script>Run</STYLE>Run", "<script>Run</STYLE>Run"},
      {"<a href=x><script>Run</a></script>Run</a>Run",
       "<a href=x><script>Run</a></script>Run</a>" + run},
      {"<script>Run", "<script>Run"},
      {"Run</a>", run + "</a>"},
      {"B B.", "B B."},  // the page's own name
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.source), c.expected) << c.source;
}

// Words met again on a page are written as they were the first time, also
// past the number of distinct words a page's memo keeps, and whatever the
// page before held.
TEST_F(ScannerTest, WordsMetAgainLinkAsTheFirstTime) {
  std::string many_words;
  for (int i = 0; i < 10000; ++i) many_words.append(" W").append(std::to_string(i));
  const std::string run = kRun;
  const std::string lower = R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">run</a>)";
  const std::string source = "Run run" + many_words + " Run. run A.Run B Run";
  const std::string expected = run + " " + lower + many_words + " " + run + ". " + lower +
                               R"( <a href="P_U_A_Run.htm" title="P.U.A.Run">A.Run</a> B )" + run;
  EXPECT_EQ(Parse(source), expected);
  WordResolver resolver(index_, false);
  LinkWriter links(heads_);
  std::string out;
  ParsePage(PageNamed(tree_, "P_U_B"), source, index_, resolver, links, out);
  EXPECT_EQ(out, expected);
  // On P_U_A_Run, Run is the page's own name and B another page.
  out.clear();
  ParsePage(PageNamed(tree_, "P_U_A_Run"), "Run B Run", index_, resolver, links, out);
  EXPECT_EQ(out, R"(Run <a href="P_U_B.htm" title="P.U.B">B</a> Run)");
  out.clear();
  ParsePage(PageNamed(tree_, "P_U_B"), "Run B Run", index_, resolver, links, out);
  EXPECT_EQ(out, run + " B " + run);
}

TEST_F(ScannerTest, AQuotedAttributeValueMayHoldAnAngleBracket) {
  struct Case {
    const char* source;
    std::string expected;
  };
  const std::string run = kRun;
  const Case cases[] = {
      {R"(<img alt="Run > Run" src="w.png">Run)", R"(<img alt="Run > Run" src="w.png">)" + run},
      {"<img alt='Run > Run'>Run", "<img alt='Run > Run'>" + run},
      {"<img alt = \n\t\"a>b\">Run", "<img alt = \n\t\"a>b\">" + run},
      {R"(<img a="1" b=">" c='>'>Run)", R"(<img a="1" b=">" c='>'>)" + run},
      {R"(<title lang="a>b">X</title>)", R"(<title lang="a>b">P.U.B</title>)"},
      {R"(<a title="x>y">Run</a> Run)", R"(<a title="x>y">Run</a> )" + run},
      {R"(</a title="x>y">Run)", R"(</a title="x>y">)" + run},
      // Only a quote right after "=" opens a value.
      {R"(<img alt="x" y>Run" Run)", R"(<img alt="x" y>)" + run + R"(" )" + run},
      {R"(<img x=a"b>Run)", R"(<img x=a"b>)" + run},
      // A value whose quote never closes makes the rest of the page one tag.
      {R"(<img alt="Run> Run)", R"(<img alt="Run> Run)"},
      // Comments, declarations and other tags end at their first ">".
      {R"(<!-- a="x>Run -->)", R"(<!-- a="x>)" + run + " -->"},
      {R"(<?xml v="a>Run"?>)", R"(<?xml v="a>)" + run + R"("?>)"},
      {R"(<1 a="x>Run">)", R"(<1 a="x>)" + run + R"(">)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.source), c.expected) << c.source;
}

TEST_F(ScannerTest, TheTitleIsTheEscapedDottedName) {
  PageTree tree = MakeSortedTree({"P", "P_a&b<c"});
  PageIndex index(tree);
  WordResolver resolver(index, false);
  LinkHeads heads(index);
  LinkWriter links(heads);
  std::string out;
  ParsePage(PageNamed(tree, "P_a&b<c"), "<title>x</title>", index, resolver, links, out);
  EXPECT_EQ(out, "<title>P.a&amp;b&lt;c</title>");
}

}  // namespace
}  // namespace kestril
