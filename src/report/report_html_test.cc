#include "report/report_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <regex>

#include "memory_file_system.h"
#include "pages/page_index.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::MakeSortedTree;
using testing::PageNamed;
using testing::StringFile;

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
    // Relative paths count from /work here: out/ is /work/out, so a report in /tmp has to go up
    // once and down again, which gives ../work/out/.
    EXPECT_EQ(RelativeDirectoryHref(c.report, c.dest, "/work"), c.href)
        << c.report << " " << c.dest;
  }
  EXPECT_TRUE(IsHtmlReportPath("r.html"));
  EXPECT_FALSE(IsHtmlReportPath("r.htm"));
  EXPECT_FALSE(IsHtmlReportPath("r.HTML.json"));
}

// Two words: Run, met on three pages with two different ties, and Count, met
// on 26 pages with a tie of 25 candidates.
class TwoWords : public ::testing::Test {
 protected:
  TwoWords() : tree_(MakeSortedTree(Names())), index_(tree_), report_("docs/", "out/", false) {
    // The entries below hold plain pointers to these sets, so the sets have to live until the last
    // AddPage call; they are released when the constructor ends.
    SharedCandidates two = Set({"P_A_Run", "P_B_Run"});
    SharedCandidates three = Set({"P_A_Run", "P_B_Run", "P_C_Run"});
    std::vector<std::string> counts;
    counts.reserve(25);
    for (int i = 0; i < 25; ++i) counts.push_back("P_X" + std::to_string(i) + "_Count");
    SharedCandidates many = Set(counts);
    std::map<std::string, PageReport> reports;
    reports["P"].entries = {{"Run", 2, two.get(), nullptr}};
    reports["P_A"].entries = {{"Count", 4, many.get(), nullptr}, {"Run", 1, three.get(), nullptr}};
    reports["P_B"].entries = {{"Run", 1, two.get(), nullptr}};
    reports["P_&<\xFF"].entries = {{"Run", 1, two.get(), nullptr}};
    for (int i = 0; i < 25; ++i)
      reports["P_X" + std::to_string(i)].entries = {{"Count", 1, many.get()}};
    // A page without entries gets an empty PageReport from operator[], so it is still added: 8
    // fixed names and 25 times 2 generated ones make the 58 pages the test looks for.
    for (const TFileItem* page : tree_.TreeOrder) {
      report_.AddPage(*page, index_, reports[std::string(page->FileName)]);
    }
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> names = {"P",       "P_A", "P_B",     "P_A_Run",
                                      "P_B_Run", "P_C", "P_C_Run", "P_&<\xFF"};
    for (int i = 0; i < 25; ++i) {
      names.push_back("P_X" + std::to_string(i));
      names.push_back("P_X" + std::to_string(i) + "_Count");
    }
    return names;
  }

  // Gives the candidates as ascending list indexes, whatever the order of the names. PageNamed
  // looks them up in tree_, so the tree has to be built first.
  SharedCandidates Set(const std::vector<std::string>& names) {
    std::vector<uint32_t> set;
    set.reserve(names.size());
    for (const std::string& name : names) set.push_back(PageNamed(tree_, name).ListIndex);
    std::sort(set.begin(), set.end());
    return std::make_shared<const std::vector<uint32_t>>(set);
  }

  std::string Html() {
    StringFile file;
    EXPECT_TRUE(WriteReportHtml(report_, "../out/", file).ok());
    return file.text;
  }

  // Declared in the order they are built: index_ is made from tree_, and members are initialised
  // in declaration order.
  PageTree tree_;
  PageIndex index_;
  AmbiguityReport report_;
};

TEST_F(TwoWords, GroupsByWordMostFrequentFirstAndShowsEachTieOnce) {
  std::string html = Html();
  // A backward search from 0 can match at the very start alone, so nothing may come before the
  // doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">58</td>"), std::string::npos);  // pages written
  // Four occurrences on P_A and one on each of the 25 P_X pages make 29 on 26 pages, more than the
  // 5 of Run, so Count comes first.
  size_t count = html.find("<h2>Count <span>29 occurrences on 26 pages</span></h2>");
  size_t run = html.find("<h2>Run <span>5 occurrences on 4 pages</span></h2>");
  ASSERT_NE(run, std::string::npos);
  ASSERT_NE(count, std::string::npos);
  EXPECT_LT(count, run);
  // Run's two ties, the more frequent first, each with its candidates once.
  size_t first_tie = html.find("<summary>2 candidates</summary>", run);
  size_t pages_of_first = html.find("<summary>left plain on 3 pages</summary>", run);
  size_t second_tie = html.find("<summary>3 candidates</summary>", run);
  EXPECT_LT(first_tie, pages_of_first);
  EXPECT_LT(pages_of_first, second_tie);
  // Three pages share the set of two, yet its list may not turn up a second time.
  EXPECT_EQ(html.find("<summary>2 candidates</summary>", first_tie + 1), std::string::npos);
  EXPECT_NE(html.find("<li><a href=\"../out/P_B.htm\">P.B</a> (1)</li>"), std::string::npos);
  // Names are escaped for the text and percent-encoded for the link.
  EXPECT_NE(html.find("<a href=\"../out/P_%26%3C%FF.htm\">P.&amp;&lt;\xEF\xBF\xBD</a>"),
            std::string::npos);
  // A long list is folded until the reader opens it; short ones are open.
  EXPECT_NE(html.find("<details><summary>25 candidates</summary>"), std::string::npos);
  EXPECT_NE(html.find("<details open><summary>3 candidates</summary>"), std::string::npos);
}

TEST_F(TwoWords, LongListsShowTheirFirstTwentyAndCountTheRest) {
  std::string html = Html();
  size_t count = html.find("<h2>Count ");
  size_t pages = html.find("<summary>left plain on 26 pages</summary>", count);
  ASSERT_NE(pages, std::string::npos);
  size_t end = html.find("</details>", pages);
  // Cut off at the end of this list, so that the items of other lists are not counted with its
  // pages. Of the 26 pages, 20 are listed and 6 counted.
  std::string list = html.substr(pages, end - pages);
  size_t items = 0;
  for (size_t at = list.find("<li>"); at != std::string::npos; at = list.find("<li>", at + 1)) {
    ++items;
  }
  EXPECT_EQ(items, 20u) << list;
  EXPECT_NE(list.find("<p>and 6 more pages</p>"), std::string::npos) << list;
  // The set of 25 shows its first twenty candidates and counts the rest.
  size_t set = html.find("<summary>25 candidates</summary>", count);
  ASSERT_NE(set, std::string::npos);
  EXPECT_NE(html.find("<p>and 5 more candidates</p>", set), std::string::npos);
  EXPECT_EQ(html.find("Other words"), std::string::npos);
}

// A report of `words` words, each met with `sets` sets of two candidates,
// each set on `pages` pages, occurrences(word) times on each (by default,
// the first word twice and the others once).
class ManyWords {
 public:
  ManyWords(size_t words, size_t sets, size_t pages,
            uint32_t pages_kept = AmbiguityReport::kEveryPage,
            const std::function<uint32_t(size_t)>& occurrences_of = {})
      : tree_(MakeSortedTree(Names(std::max(sets + 1, pages)))),
        index_(tree_),
        report_("docs/", "out/", false) {
    report_.ListPagesUpTo(pages_kept);
    std::vector<PageReport> reports(tree_.TreeOrder.size());
    for (size_t word = 0; word < words; ++word) {
      words_.push_back(Numbered("W", word));
      for (size_t set = 0; set < sets; ++set) {
        const std::vector<uint32_t>* candidates =
            &sets_.emplace_back(std::vector<uint32_t>{Page(0).ListIndex, Page(set + 1).ListIndex});
        for (size_t page = 0; page < pages; ++page) {
          uint32_t occurrences = occurrences_of ? occurrences_of(word) : word == 0 ? 2 : 1;
          reports[Page(page).TreeIndex].entries.push_back(
              {words_.back(), occurrences, candidates, nullptr});
        }
      }
    }
    for (const TFileItem* page : tree_.TreeOrder) {
      report_.AddPage(*page, index_, reports[page->TreeIndex]);
    }
  }

  std::string Html() const {
    StringFile file;
    EXPECT_TRUE(WriteReportHtml(report_, "out/", file).ok());
    return file.text;
  }

 private:
  static std::vector<std::string> Names(size_t count) {
    std::vector<std::string> names = {"P"};
    for (size_t i = 0; i < count; ++i) names.push_back(Numbered("P_X", i));
    return names;
  }
  static std::string Numbered(std::string_view prefix, size_t i) {
    std::string name(prefix);
    name += std::to_string(i);
    return name;
  }
  const TFileItem& Page(size_t i) const { return PageNamed(tree_, Numbered("P_X", i)); }

  PageTree tree_;
  PageIndex index_;
  AmbiguityReport report_;
  // Deques, because adding at the end of one leaves references to its earlier elements valid. In a
  // growing vector a short string such as W0 would move and leave the entries pointing at freed
  // memory.
  std::deque<std::string> words_;  // the entries point into them
  std::deque<std::vector<uint32_t>> sets_;
};

size_t Occurrences(std::string_view text, std::string_view what) {
  size_t found = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++found;
  }
  return found;
}

// However many words, sets and pages a run meets, the page shows a bounded
// part of them and counts the rest.
TEST(ReportHtmlTest, ShowsABoundedPartAndCountsTheRest) {
  struct Case {
    size_t words, sets, pages;
    size_t pages_listed;    // in the first word's lists
    size_t sets_shown;      // of the first word
    const char* more_sets;  // of the first word, or ""
    size_t words_in_full, rows;
    const char* more_words;  // or ""
  };
  const size_t in_full = kHtmlWordsInFull;
  const size_t in_table = kHtmlWordsInTable;
  const Case cases[] = {
      {1, 1, 25, 20, 1, "", 1, 0, ""},
      {1, 1, 20, 20, 1, "", 1, 0, ""},
      // A word lists twenty pages across its sets, not twenty per set.
      {1, 3, 8, 20, 3, "", 1, 0, ""},
      {1, 7, 4, 20, 5, "and 2 more sets of candidates, 16 occurrences", 1, 0, ""},
      {in_full, 1, 1, 1, 1, "", in_full, 0, ""},
      {in_full + 1, 1, 1, 1, 1, "", in_full, 1, ""},
      {in_full + in_table + 3, 1, 1, 1, 1, "", in_full, in_table,
       "and 3 more words, 3 occurrences;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.words << " words, " << c.sets << " sets, " << c.pages << " pages");
    std::string html = ManyWords(c.words, c.sets, c.pages).Html();
    // A run that writes the page keeps no more of each list than it shows.
    EXPECT_EQ(ManyWords(c.words, c.sets, c.pages, kHtmlListed).Html(), html);
    size_t first = html.find("<h2>W0 ");
    ASSERT_NE(first, std::string::npos);
    std::string first_word = html.substr(first, html.find("<h2>", first + 1) - first);
    EXPECT_EQ(Occurrences(first_word, " (2)</li>"), c.pages_listed);
    EXPECT_EQ(Occurrences(first_word, "<div class=\"tie\">"), c.sets_shown);
    EXPECT_EQ(Occurrences(first_word, "and "), c.pages * c.sets > c.pages_listed ? 1 : 0)
        << first_word;
    EXPECT_EQ(Occurrences(html, "<div class=\"tie\">"), c.sets_shown + c.words_in_full - 1);
    EXPECT_EQ(Occurrences(html, "<h2>W"), c.words_in_full);
    EXPECT_EQ(Occurrences(html, "<tr><td>W"), c.rows);
    if (*c.more_sets) {
      EXPECT_NE(first_word.find(c.more_sets), std::string::npos);
    }
    if (*c.more_words) {
      EXPECT_NE(html.find(c.more_words), std::string::npos);
    } else {
      EXPECT_EQ(html.find("more words"), std::string::npos);
    }
  }
}

// The words shown, in full and in the table, are the most frequent, in
// order of first occurrence among equals, however many tie at the edge of
// what is shown.
TEST(ReportHtmlTest, ShowsTheMostFrequentWordsFirstAndEqualOnesInTheirOrder) {
  const size_t shown = kHtmlWordsInFull + kHtmlWordsInTable;
  const size_t words = shown + 400;
  // Few distinct counts, so that many words share the count at the edge.
  auto occurrences_of = [](size_t word) { return static_cast<uint32_t>(word * 7 % 5 + 1); };
  std::string html = ManyWords(words, 1, 1, AmbiguityReport::kEveryPage, occurrences_of).Html();
  std::vector<size_t> expected(words);
  for (size_t i = 0; i < words; ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(),
                   [&](size_t a, size_t b) { return occurrences_of(a) > occurrences_of(b); });
  uint64_t others = 0;
  for (size_t i = shown; i < words; ++i) others += occurrences_of(expected[i]);
  expected.resize(shown);
  std::vector<size_t> listed;
  std::regex word(R"(<h2>W(\d+) |<tr><td>W(\d+)</td>)");
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    listed.push_back(std::stoul((*it)[1].matched ? (*it)[1].str() : (*it)[2].str()));
  }
  EXPECT_EQ(listed, expected);
  EXPECT_NE(html.find("and 400 more words, " + WithSeparators(others) + " occurrences;"),
            std::string::npos);
}

TEST(ReportHtmlTest, NumbersAreGroupedInThousands) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(WithSeparators(value), text);
}

}  // namespace
}  // namespace kestril
