// The report of whole runs over generated documentation in memory, checked
// against the scoring rules as stated.
#include "ambiguity_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "ascii_case.h"
#include "item_list_search.h"
#include "page_index.h"
#include "page_text.h"
#include "reference_scorer.h"
#include "run.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::FindFirstItem;
using testing::MakeSortedTree;
using testing::MemoryFileSystem;
using testing::ReferenceChoice;
using testing::ReferenceResolve;

// Units with classes of the same names, members of the same names, base
// classes by name, and page texts full of shared and qualified names.
struct GeneratedSet {
  // The same random_state gives the same set: mt19937 has a fixed sequence and the picks use a
  // plain remainder, not a library distribution. Adding, removing or reordering a pick changes
  // everything generated after it.
  explicit GeneratedSet(unsigned random_state) {
    std::mt19937 random(random_state);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const std::vector<std::string> members = {"Run", "Count", "Items", "Create", "Free"};
    std::vector<std::string> vocabulary = {"Run",
                                           "run.",
                                           "RUN",
                                           "Count.",
                                           "Items",
                                           "Create",
                                           "Free",
                                           "Go",
                                           ".Run",
                                           "X.Run",
                                           "C1.Run",
                                           "C2.Count",
                                           "U1.C3.Run",
                                           "Lib.U0",
                                           "U2",
                                           "C3",
                                           "C4.",
                                           "u1.c1.Go",
                                           "Plain",
                                           "Lib.Run",
                                           "C.Items",
                                           "1.C1.Run",
                                           "Lib.U1.C2.Create"};
    Add("Lib");
    for (int u = 0; u < 4; ++u) {
      std::string unit = "Lib_U" + std::to_string(u);
      if (pick(5) > 0) Add(unit);  // sometimes a unit has no page of its own
      for (int c = 0; c < 6; ++c) {
        std::string cls = unit + "_C" + std::to_string(c);
        // The base is a bare class name such as C3, which classes in all four units may share, and
        // it can also be the class's own name.
        if (pick(3) == 0) ancestors[cls] = std::string(1, 'C') + std::to_string(pick(6));
        Add(cls);
        for (const std::string& member : members) {
          // One member in three is left out on average, so classes differ in which names they own
          // and a word can find one candidate, several or none in a given unit.
          if (pick(3) == 0) continue;
          Add(cls + "_" + member);
          if (pick(4) == 0) Add(cls + "_" + member + "_Go");
        }
      }
    }
    // A page named Run directly under Lib, outside every class, competes with the classes' Run
    // members.
    Add("Lib_Run");
    for (const std::string& name : names) {
      std::vector<std::string>& page_words = words[name];
      // The base class name stands in the page text too, ahead of the other words, so the run
      // resolves it like them. It goes first here to keep the order of first occurrence.
      if (ancestors.count(name)) page_words.push_back(ancestors[name]);
      // Gives 5 to 24 words, drawn with repetition, so one word can occur several times on a page
      // and test the occurrence count.
      size_t count = 5 + pick(20);
      for (size_t i = 0; i < count; ++i) page_words.push_back(vocabulary[pick(vocabulary.size())]);
    }
  }

  void Add(const std::string& name) { names.push_back(name); }

  void WriteTo(MemoryFileSystem& fs) const {
    for (const std::string& name : names) {
      std::string text = "<title>T</title>\r\n";
      auto ancestor = ancestors.find(name);
      size_t first_word = 0;
      if (ancestor != ancestors.end()) {
        text.append(kClassHierarchyMarker).append(ancestor->second).append("</td>\r\n<p>");
        // The first listed word has just been written as the base class name; starting at 0 would
        // put it in the text twice and throw off the expected counts.
        first_word = 1;
      }
      const std::vector<std::string>& page_words = words.at(name);
      for (size_t i = first_word; i < page_words.size(); ++i) text += page_words[i] + " ";
      fs.AddFile("docs/" + name + ".htm", text + "</p>\r\n");
    }
  }

  std::vector<std::string> names;
  std::map<std::string, std::string> ancestors;           // class page -> base class name
  std::map<std::string, std::vector<std::string>> words;  // page -> the words it resolves
};

// One entry of the report with names in place of positions, so that parsed and expected entries
// compare directly. Equality covers every field, including the order of the candidates.
struct Entry {
  std::string page, word;
  int occurrences = 0;
  std::vector<std::string> candidates;
  std::string linked_to;  // "null" or the file name
  bool operator==(const Entry&) const = default;
};

// Lets a failed comparison print the entry readably.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  out << e.page << " '" << e.word << "' x" << e.occurrences << " ->" << e.linked_to << " [";
  for (const std::string& c : e.candidates) out << c << " ";
  return out << "]";
}

struct Report {
  std::map<std::string, uint64_t> counts;
  std::vector<Entry> entries;
};

// Reads the report kestril writes, one entry a line.
Report ParseJson(const std::string& json) {
  Report report;
  // The quote before the name keeps "unchanged_pages" from matching as "pages", and the quote
  // after it keeps "uncertain_links" from matching as "uncertain".
  static const std::regex count(R"re("(pages|links|ties|uncertain|ignored)": (\d+),)re");
  for (std::sregex_iterator it(json.begin(), json.end(), count), end; it != end; ++it) {
    report.counts[(*it)[1]] = std::stoull((*it)[2]);
  }
  // The strings are matched up to the next quote, without undoing escapes. That is enough for the
  // generated names and words, which hold no quote, backslash or control character.
  static const std::regex entry(
      R"re(\{"page": "([^"]*)", "word": "([^"]*)", "occurrences": (\d+), "candidates": \[([^\]]*)\], "linked_to": (null|"[^"]*")\})re");
  for (std::sregex_iterator it(json.begin(), json.end(), entry), end; it != end; ++it) {
    Entry e{(*it)[1], (*it)[2], std::stoi((*it)[3]), {}, (*it)[5]};
    std::string list = (*it)[4];
    for (size_t at = 0; at < list.size();) {
      // Here at stands on an opening quote. In "a.htm", "b.htm" the first name opens at 0 and
      // closes at 6, so the next opens at 9. After the last name, at lies past the end and the
      // loop stops.
      size_t close = list.find('"', at + 1);
      e.candidates.push_back(list.substr(at + 1, close - at - 1));
      at = close + 3;  // past '", '
    }
    // Only a file name is stripped of its quotes. File names end in .htm, so none can be confused
    // with the bare null.
    if (e.linked_to != "null") e.linked_to = e.linked_to.substr(1, e.linked_to.size() - 2);
    report.entries.push_back(e);
  }
  return report;
}

// What the report must say, word by word with the rules as stated.
Report Expected(const GeneratedSet& set, bool uncertain, const std::set<std::string>& ignored) {
  // Builds its own tree from the names alone, without the file system or the page texts, so a
  // mistake in reading pages shows up as a difference.
  PageTree tree = MakeSortedTree(set.names);
  PageIndex index(tree);
  // Base classes are looked up through the index, so it is built first; they are set for all pages
  // before any word is resolved, since scoring may need those of other pages.
  for (TFileItem* page : tree.TreeOrder) {
    auto ancestor = set.ancestors.find(std::string(page->FileName));
    if (ancestor != set.ancestors.end()) {
      page->Ancestor = index.FindClassPage(AsciiUpperCase(ancestor->second));
    }
  }
  Report report;
  report.counts = {{"pages", tree.TreeOrder.size()},
                   {"links", 0},
                   {"ties", 0},
                   {"uncertain", 0},
                   {"ignored", 0}};
  for (const TFileItem* page : tree.TreeOrder) {
    std::vector<Entry> entries;
    // The word is copied because its full stop is removed. "run." becomes "run", but letter case
    // stays, so "Run", "run" and "RUN" make separate entries.
    for (std::string word : set.words.at(std::string(page->FileName))) {
      if (word.back() == '.') word.pop_back();
      // The whole word is compared, qualifier included: with C2.COUNT on the list, "C2.Count" is
      // ignored while "Count." is still resolved.
      if (ignored.count(AsciiUpperCase(word))) {
        std::string key = AsciiUpperCase(word);
        // The part after the last dot, or the whole word without one: C2.COUNT gives COUNT and
        // FREE stays FREE.
        std::string last = key.substr(key.rfind('.') == std::string::npos ? 0 : key.rfind('.') + 1);
        // An ignored word counts only if it could have been resolved: some page must have that
        // last part as its name, and it must not be the name of the page being read.
        if (last != page->UpperName && FindFirstItem(tree.ItemList, last) != -1) {
          ++report.counts["ignored"];
        }
        continue;
      }
      ReferenceChoice choice = ReferenceResolve(tree.ItemList, *page, word, uncertain);
      // With uncertain links a tie also has a target, so one occurrence adds to both "links" and
      // "uncertain". Without them it adds to "ties" alone.
      if (choice.target) ++report.counts["links"];
      if (choice.tied.empty()) continue;
      ++report.counts[choice.target ? "uncertain" : "ties"];
      // The search covers this page's entries only, so the same word on another page starts an
      // entry of its own.
      auto known = std::find_if(entries.begin(), entries.end(),
                                [&](const Entry& e) { return e.word == word; });
      if (known == entries.end()) {
        Entry e{std::string(page->FileName) + ".htm", word, 0, {}, "null"};
        for (const TFileItem* c : choice.tied)
          e.candidates.push_back(std::string(c->FileName) + ".htm");
        if (choice.target) e.linked_to = std::string(choice.target->FileName) + ".htm";
        // Inserting may move the vector's storage, so the iterator is taken anew from insert
        // before the count is raised. A new entry starts at 0 and reaches 1 there.
        known = entries.insert(entries.end(), e);
      }
      ++known->occurrences;
    }
    report.entries.insert(report.entries.end(), entries.begin(), entries.end());
  }
  return report;
}

class ReportRunTest : public ::testing::Test {
 protected:
  ReportRunTest() { Reset(); }

  // A file system holding only the empty directories.
  void Reset() {
    fs_ = std::make_unique<MemoryFileSystem>();
    for (const char* dir : {"docs/", "out/", "prog/"}) fs_->AddDirectory(dir);
  }

  // Clears the console first, so it holds the output of the latest run only. Files are kept, so a
  // second run sees what the first one wrote unless Reset is called between them.
  Status RunWith(const std::vector<std::string>& arguments, unsigned threads = 2) {
    console_.str("");
    RunEnvironment env{fs_.get(), &console_, "prog/", threads};
    return kestril::Run(arguments, env);
  }

  std::unique_ptr<MemoryFileSystem> fs_;
  std::ostringstream console_;
};

TEST_F(ReportRunTest, ListsExactlyTheTiesTheScoringRulesMeet) {
  for (unsigned random_state = 1; random_state <= 6; ++random_state) {
    // Each set gets a fresh file system, but the four option combinations below share it, so a
    // later one may find some pages already written with the same text.
    Reset();
    fs_->AddFile("prog/ignore.txt", "# common words\nfree\nC2.Count\n");
    GeneratedSet set(random_state);
    set.WriteTo(*fs_);
    for (bool uncertain : {false, true}) {
      for (bool ignore : {false, true}) {
        std::vector<std::string> arguments = {uncertain ? "+L" : "-L", "--report=prog/r.json",
                                              "docs", "out"};
        if (ignore) arguments.emplace_back("--ignore=prog/ignore.txt");
        ASSERT_TRUE(RunWith(arguments, 1).ok());
        // A copy, because the second run below writes to the same report path.
        std::string json = fs_->File("prog/r.json");
        Report actual = ParseJson(json);
        std::set<std::string> ignored;
        // The words of ignore.txt in upper case, the form in which Expected looks them up. The two
        // have to be changed together.
        if (ignore) ignored = {"FREE", "C2.COUNT"};
        Report expected = Expected(set, uncertain, ignored);
        SCOPED_TRACE("set " + std::to_string(random_state) + (uncertain ? " +L" : " -L") +
                     (ignore ? " with ignore list" : ""));
        EXPECT_EQ(actual.counts, expected.counts);
        ASSERT_EQ(actual.entries.size(), expected.entries.size());
        for (size_t i = 0; i < actual.entries.size(); ++i) {
          ASSERT_EQ(actual.entries[i], expected.entries[i]) << "entry " << i;
        }
        // Makes sure the set produced a fair number of ties; two empty lists would also compare
        // equal.
        EXPECT_GT(expected.entries.size(), 10u);
        // Any number of threads writes the same report; this run finds every
        // page written already.
        ASSERT_TRUE(RunWith(arguments, 4).ok());
        // The unchanged count is the one part allowed to differ. The earlier report has its number
        // replaced by the full page count, and everything else must match byte for byte.
        const std::regex unchanged("\"unchanged_pages\": \\d+");
        std::string all_unchanged =
            "\"unchanged_pages\": " + std::to_string(expected.counts["pages"]);
        EXPECT_TRUE(fs_->File("prog/r.json") == std::regex_replace(json, unchanged, all_unchanged));
      }
    }
  }
}

}  // namespace
}  // namespace kestril

namespace kestril {
namespace {

// The other ten pages hold just "Run". It ties on P_U and P_U_R.., where A and B both own a Run,
// and links on P_U_A, P_U_B, P_V, P_V_C and P_V_R... The three Run pages leave their own name
// alone. P adds one link, B.Run, and five ties, which gives 6 links and 7 ties.
TEST_F(ReportRunTest, JsonOfTies) {
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_B_Run", "P_V", "P_V_C",
                           "P_V_C_Run", "P_U_R\xFF\x01", "P_V_R\xFF\x01"}) {
    fs_->AddFile("docs/" + std::string(name) + ".htm", "Run");
  }
  fs_->AddFile("docs/P.htm", "<title>t</title>Run R\xFF\x01 Run. run B.Run U.Run");
  ASSERT_TRUE(RunWith({"--report=prog/r.json", "docs"}).ok());
  // The directory as JSON writes it, with the system's separator.
  const std::string docs = kPathSeparator == '/' ? "docs/" : "docs\\\\";
  EXPECT_EQ(
      fs_->File("prog/r.json"),
      "{\n"
      "  \"kestril_report\": 1,\n"
      "  \"source\": \"" +
          docs + "\", \"destination\": \"" + docs +
          "\",\n"
          "  \"uncertain_links\": false,\n"
          "  \"pages\": 11,\n"
          "  \"links\": 6,\n"
          "  \"ties\": 7,\n"
          "  \"uncertain\": 0,\n"
          "  \"ignored\": 0,\n"
          "  \"unchanged_pages\": 0,\n"
          "  \"unchanged_files\": 0,\n"
          "  \"ambiguous\": [\n"
          "    {\"page\": \"P.htm\", \"word\": \"Run\", \"occurrences\": 2, \"candidates\": "
          "[\"P_V_C_Run.htm\", \"P_U_B_Run.htm\", \"P_U_A_Run.htm\"], \"linked_to\": null},\n"
          "    {\"page\": \"P.htm\", \"word\": \"R\xEF\xBF\xBD\\u0001\", \"occurrences\": 1, "
          "\"candidates\": [\"P_V_R\xEF\xBF\xBD\\u0001.htm\", \"P_U_R\xEF\xBF\xBD\\u0001.htm\"], "
          "\"linked_to\": null},\n"
          "    {\"page\": \"P.htm\", \"word\": \"run\", \"occurrences\": 1, \"candidates\": "
          "[\"P_V_C_Run.htm\", \"P_U_B_Run.htm\", \"P_U_A_Run.htm\"], \"linked_to\": null},\n"
          // A qualifier that ends no owner's dotted name leaves all candidates at 0.
          "    {\"page\": \"P.htm\", \"word\": \"U.Run\", \"occurrences\": 1, \"candidates\": "
          "[\"P_V_C_Run.htm\", \"P_U_B_Run.htm\", \"P_U_A_Run.htm\"], \"linked_to\": null},\n"
          "    {\"page\": \"P_U.htm\", \"word\": \"Run\", \"occurrences\": 1, \"candidates\": "
          "[\"P_U_B_Run.htm\", \"P_U_A_Run.htm\"], \"linked_to\": null},\n"
          "    {\"page\": \"P_U_R\xEF\xBF\xBD\\u0001.htm\", \"word\": \"Run\", \"occurrences\": 1, "
          "\"candidates\": [\"P_U_B_Run.htm\", \"P_U_A_Run.htm\"], \"linked_to\": null}\n"
          "  ]\n"
          "}\n");
}

TEST_F(ReportRunTest, UncertainLinksGoToTheFirstCandidate) {
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_A_Run", "P_V", "P_V_C", "P_V_C_Run"}) {
    fs_->AddFile("docs/" + std::string(name) + ".htm", "x");
  }
  // Both occurrences tie between the Run pages of U and V. With +L each is linked to the first
  // candidate, P_V_C_Run, so links and uncertain are both 2 and ties stays 0.
  fs_->AddFile("docs/P.htm", "Run Run");
  ASSERT_TRUE(RunWith({"+L", "--report=prog/r.json", "docs", "out"}).ok());
  const std::string& json = fs_->File("prog/r.json");
  EXPECT_NE(json.find("\"uncertain_links\": true,\n  \"pages\": 7,\n  \"links\": 2,\n  \"ties\": "
                      "0,\n  \"uncertain\": 2,\n"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"candidates\": [\"P_V_C_Run.htm\", \"P_U_A_Run.htm\"], \"linked_to\": "
                      "\"P_V_C_Run.htm\"}"),
            std::string::npos)
      << json;
}

// A directory without a page file is no error: the report is still written, even in a dry run,
// with zero counts and an empty list closed on the same line.
TEST_F(ReportRunTest, NoPagesStillReports) {
  fs_->AddFile("docs/notes.txt", "n");
  ASSERT_TRUE(RunWith({"--report=prog/r.json", "--dry-run", "+S", "docs", "out"}).ok());
  const std::string& json = fs_->File("prog/r.json");
  EXPECT_NE(json.find("\"pages\": 0,\n  \"links\": 0,"), std::string::npos) << json;
  EXPECT_TRUE(json.ends_with("  \"ambiguous\": []\n}\n")) << json;
  EXPECT_EQ(console_.str().find("Finished"), std::string::npos);
}

TEST_F(ReportRunTest, DryRunWritesOnlyTheReportAndTheDebugLog) {
  GeneratedSet(3).WriteTo(*fs_);
  fs_->AddFile("docs/logo.gif", "GIF");
  const std::vector<std::string> options = {"+D", "+S", "+L", "--report=prog/r.json"};
  std::vector<std::string> real = options, dry = options;
  real.insert(real.end(), {"docs", "out"});
  dry.insert(dry.end(), {"--dry-run", "docs", "out"});
  // Cuts the text before the elapsed time, which varies between runs. Text without that line is
  // returned whole, since substr accepts npos as a length.
  auto without_time = [](const std::string& text) {
    return text.substr(0, text.find("Finished in"));
  };

  // The real run goes first and its outputs are copied out, because Reset discards the whole file
  // system.
  ASSERT_TRUE(RunWith(real).ok());
  std::string real_console = without_time(console_.str());
  std::string real_log = without_time(fs_->File("prog/debug.log"));
  std::string real_report = fs_->File("prog/r.json");
  Reset();
  // State 3 again gives exactly the same pages, so any difference in console, log or report comes
  // from --dry-run.
  GeneratedSet(3).WriteTo(*fs_);
  fs_->AddFile("docs/logo.gif", "GIF");
  std::map<std::string, std::string> before = fs_->files();
  ASSERT_TRUE(RunWith(dry).ok());
  EXPECT_EQ(without_time(console_.str()), real_console);
  // The header's clock time may differ between the two runs: it is left out.
  auto without_header = [](const std::string& log) { return log.substr(log.find("\r\n")); };
  EXPECT_EQ(without_header(without_time(fs_->File("prog/debug.log"))), without_header(real_log));
  EXPECT_EQ(fs_->File("prog/r.json"), real_report);
  // Only the log and the report may be new. With those removed, the files must equal the snapshot
  // taken before the run, in names and contents.
  std::map<std::string, std::string> after = fs_->files();
  after.erase("prog/debug.log");
  after.erase("prog/r.json");
  EXPECT_TRUE(after == before);  // no page, copy or style sheet; no temporary file

  // With no destination given the pages themselves would be the target, so equality with the first
  // snapshot shows that the sources were left alone.
  ASSERT_TRUE(RunWith({"--dry-run", "docs"}).ok());  // in place
  after = fs_->files();
  after.erase("prog/debug.log");
  after.erase("prog/r.json");
  EXPECT_TRUE(after == before);
}

TEST_F(ReportRunTest, BadReportPathsAndIgnoreListsEndTheRunBeforeAnythingIsWritten) {
  fs_->AddFile("docs/P.htm", "page");
  // The length 10 is given because the text holds a NUL, at which a plain C string would end: six
  // letters, the line break and three bytes. The bad bytes stand on the second line, which the
  // message must name.
  fs_->AddFile("prog/garbage.txt", std::string("Create\n\x00\xFF\xFE", 10));
  fs_->AddFile("prog/locked.json", "old");
  fs_->FailOn("prog/locked.json", EACCES);
  struct Case {
    std::string option;
    std::string message;
  };
  // Two report targets that cannot be written, a directory and a locked file, and two ignore lists
  // that cannot be used, one missing and one not UTF-8.
  const Case cases[] = {
      {"--report=out/", "cannot write 'out/': Is a directory"},
      {"--report=prog/locked.json", "cannot use 'prog/locked.json': Permission denied"},
      {"--ignore=prog/missing.txt", "cannot read 'prog/missing.txt': No such file or directory"},
      {"--ignore=prog/garbage.txt",
       "cannot read ignore list 'prog/garbage.txt': line 2 is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> before = fs_->files();
    Status status = RunWith({"+D", "+S", c.option, "docs", "out"});
    EXPECT_EQ(status.code(), Status::Code::kIoError);
    EXPECT_EQ(status.message(), c.message);
    // Comparing all files also shows that the locked report still holds its old text, and that +D
    // and +S left nothing behind.
    EXPECT_TRUE(fs_->files() == before) << c.option;  // no page, no debug log
  }
}

TEST_F(ReportRunTest, UsageErrorsShowTheUsageScreenAndTouchNothing) {
  fs_->AddFile("docs/P.htm", "page");
  std::map<std::string, std::string> before = fs_->files();
  // A misspelt option, one lacking its value and one given a value it does not take. The valid +D
  // and --report before it must have no effect, and the message has to quote the bad argument.
  for (const char* bad : {"--reprot=prog/r.json", "--report", "--dry-run=yes"}) {
    Status status = RunWith({"+D", "--report=prog/r.json", bad, "docs", "out"});
    EXPECT_EQ(status.code(), Status::Code::kUsageError) << bad;
    EXPECT_NE(status.message().find(bad), std::string::npos) << status.message();
    EXPECT_NE(console_.str().find("USAGE: KESTRIL [options] <src_dir> [dest_dir]\n"),
              std::string::npos);
    EXPECT_TRUE(fs_->files() == before);
  }
}

}  // namespace
}  // namespace kestril
