#include "linking/scanner.h"

#include <gtest/gtest.h>

#include "inventory_files.h"
#include "linking/external_sets.h"
#include "linking/inventory.h"
#include "memory_file_system.h"
#include "report/ambiguity_report.h"
#include "report/page_accounting.h"
#include "report/report_html.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::MakeSortedTree;
using testing::PageNamed;
using testing::StringFile;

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

// A qualified word is kept from page to page by a thread's writer: every
// page writes it as a writer of its own would, its own page too.
TEST(QualifiedWordsTest, EachPageLinksThemAsAFreshWriterWould) {
  PageTree tree = MakeSortedTree({"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_B_Run", "P_U_C"});
  PageIndex index(tree);
  LinkHeads heads(index);
  const std::string words = "A.Run a.RUN B.Run U.Run A.Run. X.Run B.Run";
  // Enough distinct qualified words that a writer looks for them ahead on
  // the pages after the first, in short and long runs of text.
  std::string many = "<p>A.Run</p><p>A.Run B.Run &A.Run; X</p><p>";
  for (const char* qualifier : {"A.", "U.A.", "P.U.A.", "B.", "U.B.", "p.u.b.", "X.", "U."}) {
    for (const char* last : {"Run", "run", "RUN."}) many.append(qualifier).append(last).append(" ");
  }
  many += "C A.Run</p>";
  const char* pages[] = {"P_U_C", "P_U_A_Run", "P_U_C", "P_U_B_Run", "P_U_A_Run", "P_U_B"};
  WordResolver kept_resolver(index, false);
  LinkWriter kept_links(heads);
  for (const std::string& text : {many, words, many}) {
    for (const char* page : pages) {
      std::string kept;
      ParsePage(PageNamed(tree, page), text, index, kept_resolver, kept_links, kept);
      WordResolver resolver(index, false);
      LinkWriter links(heads);
      std::string fresh;
      ParsePage(PageNamed(tree, page), text, index, resolver, links, fresh);
      EXPECT_EQ(kept, fresh) << page << ": " << text;
    }
  }
  // On a page named Run, no word whose name is Run links, whatever it was kept as.
  std::string out;
  ParsePage(PageNamed(tree, "P_U_A_Run"), words, index, kept_resolver, kept_links, out);
  EXPECT_EQ(out, words);
  out.clear();
  const std::string b_run = R"(<a href="P_U_B_Run.htm" title="P.U.B.Run">B.Run</a>)";
  ParsePage(PageNamed(tree, "P_U_C"), words, index, kept_resolver, kept_links, out);
  EXPECT_EQ(out, R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">A.Run</a> )"
                 R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">a.RUN</a> )" +
                     b_run +
                     R"( U.Run <a href="P_U_A_Run.htm" title="P.U.A.Run">A.Run</a>. X.Run )" +
                     b_run);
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

// ---- Words that name no page here, linked to other sets.

// A set of this documentation beside two other sets. TFile's base class,
// THandleStream, has no page here; TMine's, TMissing, is nowhere.
class ExternalLinksTest : public ::testing::Test {
 protected:
  ExternalLinksTest()
      : tree_(
            MakeSortedTree({"P", "P_U", "P_U_TFile", "P_U_TFile_Open", "P_U_TMine", "P_U_Close"})),
        index_(tree_),
        bases_(1) {
    bases_.Add(0, PageNamed(tree_, "P_U_TFile").TreeIndex, "THandleStream");
    bases_.Add(0, PageNamed(tree_, "P_U_TMine").TreeIndex, "TMissing");
    bases_.Finish();
    AddSet("fw.inv", "../fw",
           {
               Entry("fw.TStream", "api.html#$"),
               Entry("fw.TStream.Read", "api.html#$", "method"),
               Entry("fw.THandleStream", "api.html#$"),
               Entry("fw.THandleStream.Read", "api.html#$", "method"),
               Entry("fw.Close", "api.html#$", "function"),
               Entry("fw.Quote", "a\"b<c>.html#q", "data", "py", "say \"<hi>\" & go"),
               Entry("Glossary", "terms.html", "label", "std"),
           });
    AddSet("other.inv", "https://example.org/other/",
           {Entry("other.TStream", "o.html"), Entry("other.Only", "o.html#only")});
  }

  static InventoryEntry Entry(std::string name, std::string uri, std::string role = "class",
                              std::string domain = "py", std::string display = "-") {
    return {std::move(name), std::move(domain), std::move(role), "1",
            std::move(uri),  std::move(display)};
  }

  void AddSet(const std::string& path, std::string_view location,
              const std::vector<InventoryEntry>& entries) {
    fs_.AddFile(path, testing::WrittenInventory("Framework", "", entries));
    Status status = sets_.Add(fs_, path, location);
    ASSERT_TRUE(status.ok()) << status.message();
  }

  std::string Parse(std::string_view source, const char* page, bool uncertain = false,
                    PageAccounting* accounting = nullptr) {
    WordResolver resolver(index_, uncertain, ExternalLinking{&sets_, &bases_});
    // A report tells the ties by their copies, which outlive the resolver.
    if (accounting) resolver.GatherTies(&ties_);
    LinkHeads heads(index_, &sets_);
    LinkWriter links(heads);
    std::string out;
    ParsePage(PageNamed(tree_, page), source, index_, resolver, links, out,
              WordChecks{nullptr, accounting});
    return out;
  }

  testing::MemoryFileSystem fs_;
  ExternalSets sets_;
  PageTree tree_;
  PageIndex index_;
  ExternalBases bases_;
  TieSets ties_;
};

TEST_F(ExternalLinksTest, OnlyWordsThatNameNoPageHereReachTheOtherSets) {
  const std::string stream_read =
      R"(<a href="../fw/api.html#fw.TStream.Read" title="fw.TStream.Read">)";
  const std::string handle_read =
      R"(<a href="../fw/api.html#fw.THandleStream.Read" title="fw.THandleStream.Read">)";
  struct Case {
    const char* page;
    const char* source;
    bool uncertain;
    std::string expected;
  };
  const Case cases[] = {
      {"P_U", "TStream.", false,
       R"(<a href="../fw/api.html#fw.TStream" title="fw.TStream">TStream</a>.)"},
      // A page of this set wins over every entry of the others.
      {"P_U", "Close", false, R"(<a href="P_U_Close.htm" title="P.U.Close">Close</a>)"},
      {"P_U_Close", "Close", false, "Close"},
      {"P_U", "TFile", false, R"(<a href="P_U_TFile.htm" title="P.U.TFile">TFile</a>)"},
      // Two members named Read score alike: a tie, linked to the first only with +L.
      {"P_U", "Read", false, "Read"},
      {"P_U", "Read", true, stream_read + "Read</a>"},
      {"P_U", "TStream.Read", false, stream_read + "TStream.Read</a>"},
      {"P_U", "fw.THandleStream.Read", false, handle_read + "fw.THandleStream.Read</a>"},
      {"P_U", "Nowhere.Read", false, "Nowhere.Read"},
      // The base class without a page here: its members are inherited, on the
      // class page and on the pages of its members; another base is no help.
      {"P_U_TFile", "Read", false, handle_read + "Read</a>"},
      {"P_U_TFile_Open", "Read", false, handle_read + "Read</a>"},
      {"P_U_TFile", "THandleStream", false,
       R"(<a href="../fw/api.html#fw.THandleStream" title="fw.THandleStream">THandleStream</a>)"},
      {"P_U_TMine", "Read", false, "Read"},
      // The first set that names a word decides; the second links under its own location.
      {"P_U", "Only", false,
       R"(<a href="https://example.org/other/o.html#only" title="other.Only">Only</a>)"},
      // Labels, documents and terms are prose, never linked.
      {"P_U", "Glossary", false, "Glossary"},
      {"P_U", "Quote", false,
       R"(<a href="../fw/a%22b%3Cc%3E.html#q" title="say &quot;&lt;hi&gt;&quot; &amp; go">Quote</a>)"},
      {"P_U", "<a href=x>TStream</a> &TStream;", false, "<a href=x>TStream</a> &TStream;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.source, c.page, c.uncertain), c.expected)
        << c.source << " on " << c.page << (c.uncertain ? " with +L" : "");
  }
}

// A thread's resolver goes from page to page and remembers the other sets'
// choices: a choice made under one base class or qualifier never decides
// under another.
TEST_F(ExternalLinksTest, EachPageChoosesAsAResolverOfItsOwnWould) {
  const std::string source = "Read read TStream.Read THandleStream.Read Stream.Read TStream";
  WordResolver resolver(index_, false, ExternalLinking{&sets_, &bases_});
  LinkHeads heads(index_, &sets_);
  LinkWriter links(heads);
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* page : {"P_U_TFile", "P_U", "P_U_TMine", "P_U_TFile_Open", "P_U_Close"}) {
      std::string out;
      ParsePage(PageNamed(tree_, page), source, index_, resolver, links, out, WordChecks{});
      EXPECT_EQ(out, Parse(source, page)) << page << " in pass " << pass;
    }
  }
}

// The report counts links to other sets apart, and names the candidates of
// their ties by their full hrefs; a tie seen twice on a page is one entry.
TEST_F(ExternalLinksTest, TheReportCountsAndListsThem) {
  for (bool uncertain : {false, true}) {
    AmbiguityReport report("src/", "dst/", uncertain);
    PageAccounting accounting(0);
    PageReport page_report;
    accounting.BeginPage(&page_report);
    Parse("TStream Read Close Read Only Glossary", "P_U", uncertain, &accounting);
    EXPECT_EQ(page_report.links, 1u);
    EXPECT_EQ(page_report.external_links, uncertain ? 4u : 2u);
    EXPECT_EQ(page_report.ties, uncertain ? 0u : 2u);
    EXPECT_EQ(page_report.uncertain, uncertain ? 2u : 0u);
    ASSERT_EQ(page_report.entries.size(), 1u);
    EXPECT_TRUE(page_report.entries[0].external);
    EXPECT_EQ(page_report.entries[0].occurrences, 2u);

    report.UseExternalSets(&sets_);
    report.AddPage(PageNamed(tree_, "P_U"), index_, page_report);
    std::vector<std::string> files;
    for (const AmbiguityReport::File& file : report.files()) files.emplace_back(file.file_name);
    EXPECT_EQ(files, (std::vector<std::string>{"../fw/api.html#fw.TStream.Read",
                                               "../fw/api.html#fw.THandleStream.Read", "P_U.htm"}));
    ASSERT_EQ(report.entries().size(), 1u);
    EXPECT_EQ(report.entries()[0].linked_to, uncertain ? 0 : AmbiguityReport::Entry::kNotLinked);
    EXPECT_EQ(report.counts().external_links, page_report.external_links);

    StringFile json, html;
    ASSERT_TRUE(report.WriteJson(json).ok());
    EXPECT_NE(json.text.find("\"links\": 1, \"external_links\": " +
                             std::to_string(page_report.external_links) + ","),
              std::string::npos)
        << json.text;
    // In the HTML report an href relative to the destination's pages is
    // relative to the destination.
    ASSERT_TRUE(WriteReportHtml(report, "../dst/", html).ok());
    EXPECT_NE(html.text.find("<li><a href=\"../dst/../fw/api.html#fw.THandleStream.Read\">"
                             "fw.THandleStream.Read</a></li>"),
              std::string::npos)
        << html.text;
    EXPECT_NE(html.text.find("<tr><td>links inserted to other sets</td>"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestril
