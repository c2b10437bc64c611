/*
 * Checks the HTML report and its path helpers against exact results. The report is filled in by
 * hand, without a page tree: pages, candidate sets and entries refer to one another by index, so
 * the order in which they are added decides what the numbers mean.
 */
#include "report_html.h"

#include <gtest/gtest.h>

namespace kestril {
namespace {

TEST(ReportHtmlTest, LinksLeadFromTheReportToTheDestination) {
  struct Case {
    const char* report;
    const char* dest;
    const char* href;
  };
  const Case cases[] = {
      {"out/r.html", "out/", "./"},
      {"r.html", "out/", "./out/"},
      {"/tmp/r.html", "out/", "../work/out/"},
      {"reports/r.html", "out/", "../out/"},
      {"/srv/reports/deep/r.html", "/srv/site/", "../../site/"},
      {"a/../r.html", "./out/./", "./out/"},
      {"r.html", "my docs/#1/", "./my%20docs/%231/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RelativeDirectoryHref(c.report, c.dest, "/work"), c.href)
        << c.report << " " << c.dest;
  }
  EXPECT_TRUE(IsHtmlReportPath("r.html"));
  EXPECT_FALSE(IsHtmlReportPath("r.htm"));
  EXPECT_FALSE(IsHtmlReportPath("r.HTML.json"));
}

// Two words: Run, met on three pages with two different ties, and Count, met
// once with a tie of twenty candidates.
AmbiguityReport TwoWords() {
  AmbiguityReport report;
  report.source_dir = "docs/";
  report.dest_dir = "out/";
  // Independent of the few pages listed below; it is large enough to need two separators in the
  // table of counts.
  report.pages_written = 1234567;
  report.ties = 9;
  // The order fixes the page numbers used below: P is 0, P_A_Run, P_B_Run and P_C_Run are 3 to 5,
  // and the name with odd bytes is 6.
  for (const char* name : {"P", "P_A", "P_B", "P_A_Run", "P_B_Run", "P_C_Run", "P_&<\xFF"}) {
    std::string dotted = name;
    for (char& c : dotted) c = c == '_' ? '.' : c;
    report.pages.push_back({std::string(name) + ".htm", dotted});
  }
  // The third set starts empty and is filled by the loop with the twenty pages it appends, numbers
  // 7 to 26.
  report.candidate_sets = {{3, 4}, {3, 4, 5}, {}};
  for (int i = 0; i < 20; ++i) {
    report.pages.push_back({"P_X" + std::to_string(i) + "_Count.htm", "X.Count"});
    report.candidate_sets[2].push_back(static_cast<uint32_t>(report.pages.size() - 1));
  }
  // Page, word, occurrences and set. Run comes to 2 + 1 + 1 + 1 = 5 on four pages: four with set
  // 0, on pages 0, 2 and 6, and one with set 1.
  report.entries = {
      {0, "Run", 2, 0}, {1, "Count", 4, 2}, {1, "Run", 1, 1}, {2, "Run", 1, 0}, {6, "Run", 1, 0}};
  return report;
}

TEST(ReportHtmlTest, GroupsByWordMostFrequentFirstAndShowsEachTieOnce) {
  std::string html = ReportHtml(TwoWords(), "../out/");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">1,234,567</td>"), std::string::npos);
  size_t run = html.find("<h2>Run <span>5 occurrences on 4 pages</span></h2>");
  size_t count = html.find("<h2>Count <span>4 occurrences on 1 page</span></h2>");
  ASSERT_NE(run, std::string::npos);
  ASSERT_NE(count, std::string::npos);
  // Five occurrences of Run stand against four of Count, though Count has the entry with the
  // highest single number.
  EXPECT_LT(run, count);
  // Run's two ties, the more frequent first, each with its candidates once.
  size_t first_tie = html.find("<summary>2 candidates</summary>", run);
  size_t pages_of_first = html.find("<summary>left plain on 3 pages</summary>", run);
  size_t second_tie = html.find("<summary>3 candidates</summary>", run);
  EXPECT_LT(first_tie, pages_of_first);
  EXPECT_LT(pages_of_first, second_tie);
  // Both of Run's ties have to come before the next heading, and so belong to Run's section.
  EXPECT_LT(second_tie, count);
  EXPECT_EQ(html.find("<summary>2 candidates</summary>", first_tie + 1), std::string::npos);
  EXPECT_NE(html.find("<li><a href=\"../out/P_B.htm\">P.B</a> (1)</li>"), std::string::npos);
  // Names are escaped for the text and percent-encoded for the link.
  EXPECT_NE(html.find("<a href=\"../out/P_%26%3C%FF.htm\">P.&amp;&lt;\xEF\xBF\xBD</a>"),
            std::string::npos);
  // A long list is folded until the reader opens it; short ones are open.
  EXPECT_NE(html.find("<details><summary>20 candidates</summary>"), std::string::npos);
  EXPECT_NE(html.find("<details open><summary>3 candidates</summary>"), std::string::npos);
}

}  // namespace
}  // namespace kestril
