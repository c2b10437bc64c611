// The report of whole runs over generated documentation in memory, checked
// against the scoring rules as stated.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "base/ascii_case.h"
#include "base/json_reader.h"
#include "item_list_search.h"
#include "pages/page_index.h"
#include "pages/page_text.h"
#include "reference_scorer.h"
#include "report/ambiguity_report.h"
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
  // The standard fixes the numbers mt19937 gives for a starting value, and the remainder is taken
  // by hand, so a failing set can be made again anywhere from its number. Each draw shifts the
  // ones after it: a pick added or moved changes the rest of the set.
  explicit GeneratedSet(unsigned random_state) {
    std::mt19937 random(random_state);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const std::vector<std::string> members = {"Run", "Count", "Items", "Create", "Free"};
    // Mixes upper and lower case, full stops at the end of a word, qualifiers of one or more
    // parts, qualifiers that fit no page, such as X, and a word that names no page at all, Plain.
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
        // The base class is given without its unit. C0 to C5 occur in each of the four units, so
        // the name fits several classes and may even be the class's own.
        if (pick(3) == 0) ancestors[cls] = std::string(1, 'C') + std::to_string(pick(6));
        Add(cls);
        for (const std::string& member : members) {
          // About a third of the members are left out, so that the same member name has different
          // candidates from class to class.
          if (pick(3) == 0) continue;
          Add(cls + "_" + member);
          if (pick(4) == 0) Add(cls + "_" + member + "_Go");
        }
      }
    }
    Add("Lib_Run");
    for (const std::string& name : names) {
      std::vector<std::string>& page_words = words[name];
      // The base class name stands first because the page text begins with it and it is resolved
      // like the other words. WriteTo relies on this place.
      if (ancestors.count(name)) page_words.push_back(ancestors[name]);
      // Between 5 and 24 words, drawn with repeats, so that a page can meet the same tie more than
      // once.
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
        // The first word has just been written as the base class in the hierarchy row; writing it
        // again in the text would add an occurrence that words does not hold.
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

// One word on one page, as the rules meet it. The word keeps its spelling, so Run and run on a
// page are two entries.
struct Entry {
  std::string page, word;
  int occurrences = 0;
  std::vector<std::string> candidates;
  std::string linked_to;  // "null" or the file name
  bool operator==(const Entry&) const = default;
};

// One entry of version 2 with its numbers replaced by the file names.
struct Grouped {
  std::string word;
  std::vector<std::string> candidates;
  std::string linked_to;  // "null" or the file name
  // File name and number of occurrences of each page, in the order in which the entries were met.
  std::vector<std::pair<std::string, int>> pages;
  bool operator==(const Grouped&) const = default;
};

// Lets a failed comparison print both entries in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Grouped& g) {
  out << "'" << g.word << "' ->" << g.linked_to << " [";
  for (const std::string& c : g.candidates) out << c << " ";
  out << "] on";
  for (const auto& [page, n] : g.pages) out << " " << page << " x" << n;
  return out;
}

struct Report {
  std::map<std::string, uint64_t> counts;
  std::vector<Entry> entries;  // page by page, as the rules meet them
  // The entries grouped per word and candidate set, in order of first occurrence.
  std::vector<Grouped> GroupedEntries() const {
    std::vector<Grouped> grouped;
    for (const Entry& e : entries) {
      // The key is the word as spelt together with its candidates. The same word with another set,
      // as can happen on a page elsewhere in the tree, starts a group of its own.
      auto known = std::find_if(grouped.begin(), grouped.end(), [&](const Grouped& g) {
        return g.word == e.word && g.candidates == e.candidates;
      });
      if (known == grouped.end()) {
        // The link is taken from the first entry of the group; later entries add just their page
        // and count.
        known = grouped.insert(grouped.end(), {e.word, e.candidates, e.linked_to, {}});
      }
      known->pages.emplace_back(e.page, e.occurrences);
    }
    return grouped;
  }
};

// Reads version 2 of the report and expands it back to one entry per page
// and word, in page tree order.
struct ParsedReport {
  // The files and sets are kept as read, so that a test can look for duplicates in them; grouped
  // already has names in place of numbers.
  std::map<std::string, uint64_t> counts;
  std::vector<std::string> files;
  std::vector<std::vector<uint32_t>> sets;
  std::vector<Grouped> grouped;
};

// Collects the entries with their numbers first and puts in the file names after the whole text
// has been read, so the result does not depend on files and sets coming before the entries.
ParsedReport ParseJson(const std::string& json) {
  ParsedReport report;
  JsonReader reader(json);
  std::vector<
      std::tuple<std::string, uint64_t, std::string, std::vector<std::pair<uint64_t, uint64_t>>>>
      raw;
  bool ok = reader.ReadObject([&](const std::string& name) {
    if (name == "files") {
      return reader.ReadArray([&] {
        // The element has to exist before the read, since the reader fills it through a pointer.
        report.files.emplace_back();
        return reader.ReadString(&report.files.back());
      });
    }
    if (name == "candidate_sets") {
      return reader.ReadArray([&] {
        report.sets.emplace_back();
        return reader.ReadArray([&] {
          uint64_t file = 0;
          if (!reader.ReadUnsigned(&file)) return false;
          report.sets.back().push_back(static_cast<uint32_t>(file));
          return true;
        });
      });
    }
    if (name == "ambiguous") {
      return reader.ReadArray([&] {
        // References, not structured bindings: lambdas capture these in every compiler.
        auto& entry = raw.emplace_back();
        std::string& word = std::get<0>(entry);
        uint64_t& set = std::get<1>(entry);
        // Holds "null" or the file number as text until the files are known; the loop at the end
        // turns the number into a name.
        std::string& linked_to = std::get<2>(entry);
        auto& pages = std::get<3>(entry);
        return reader.ReadObject([&](const std::string& member) {
          if (member == "word") return reader.ReadString(&word);
          if (member == "candidate_set") return reader.ReadUnsigned(&set);
          if (member == "linked_to") {
            uint64_t file = 0;
            // The comma operator makes the result true after the assignment, as the reader has to
            // be told that the member was read.
            if (reader.ReadNullIf()) return (linked_to = "null", true);
            return reader.ReadUnsigned(&file) && (linked_to = std::to_string(file), true);
          }
          if (member == "pages") {
            return reader.ReadArray([&] {
              auto& occurrence = pages.emplace_back();
              uint64_t& page = occurrence.first;
              uint64_t& n = occurrence.second;
              // Tells the two numbers of a pair apart: in [3, 2] the first goes to page and the
              // second to n.
              int field = 0;
              return reader.ReadArray(
                  [&] { return reader.ReadUnsigned(++field == 1 ? &page : &n); });
            });
          }
          return reader.Skip();
        });
      });
    }
    // These members are text, a flag or the version and take no part in the comparison. Whatever
    // is not named up to here has to be an unsigned number and becomes a count.
    if (name == "kestril_report" || name == "source" || name == "destination" ||
        name == "uncertain_links") {
      return reader.Skip();
    }
    uint64_t value = 0;
    if (!reader.ReadUnsigned(&value)) return false;
    report.counts[name] = value;
    return true;
  });
  // A report with anything after its closing brace fails too, not just one that stops making sense
  // inside.
  EXPECT_TRUE(ok && reader.AtEnd()) << "at byte " << reader.where();
  for (const auto& [word, set, linked_to, pages] : raw) {
    Grouped g{word, {}, "null", {}};
    // at() throws for a number that names no set or file, which fails the test instead of reading
    // past the end.
    for (uint32_t file : report.sets.at(set)) g.candidates.push_back(report.files.at(file));
    if (linked_to != "null") g.linked_to = report.files.at(std::stoul(linked_to));
    for (const auto& [page, n] : pages) g.pages.emplace_back(report.files.at(page), n);
    report.grouped.push_back(g);
  }
  return report;
}

// What the report must say, word by word with the rules as stated.
Report Expected(const GeneratedSet& set, bool uncertain, const std::set<std::string>& ignored) {
  PageTree tree = MakeSortedTree(set.names);
  PageIndex index(tree);
  // The base classes are set on the pages in a loop of their own, so that the words are resolved
  // against a finished tree.
  for (TFileItem* page : tree.TreeOrder) {
    auto ancestor = set.ancestors.find(std::string(page->FileName));
    if (ancestor != set.ancestors.end()) {
      page->Ancestor = index.FindClassPage(AsciiUpperCase(ancestor->second));
    }
  }
  Report report;
  // The counts that stay at 0 are listed as well: the report writes them too, and the two maps are
  // compared whole.
  report.counts = {{"pages", tree.TreeOrder.size()},
                   {"links", 0},
                   {"ties", 0},
                   {"uncertain", 0},
                   {"ignored", 0}};
  for (const TFileItem* page : tree.TreeOrder) {
    std::vector<Entry> entries;
    for (std::string word : set.words.at(std::string(page->FileName))) {
      // A full stop at the end closes a sentence and is no part of the name: C4. is looked up as
      // C4. The loop works on a copy, so the set itself stays as generated.
      if (word.back() == '.') word.pop_back();
      // The whole word is compared in upper case, so free in the list covers Free, while C2.Count
      // in the list leaves a plain Count alone.
      if (ignored.count(AsciiUpperCase(word))) {
        std::string key = AsciiUpperCase(word);
        std::string last = key.substr(key.rfind('.') == std::string::npos ? 0 : key.rfind('.') + 1);
        // An ignored word is counted just when its last part could have named something: for
        // C2.COUNT that is COUNT, which has to be in the item list and must not be the page's own
        // UpperName.
        if (last != page->UpperName && FindFirstItem(tree.ItemList, last) != -1) {
          ++report.counts["ignored"];
        }
        continue;
      }
      ReferenceChoice choice = ReferenceResolve(tree.ItemList, *page, word, uncertain);
      // A linked tie counts twice, under links and under uncertain. A tie left plain counts under
      // ties alone.
      if (choice.target) ++report.counts["links"];
      if (choice.tied.empty()) continue;
      ++report.counts[choice.target ? "uncertain" : "ties"];
      // Looks among this page's entries only, so a word met again on the page raises a number,
      // while the same word on the next page makes a new entry.
      auto known = std::find_if(entries.begin(), entries.end(),
                                [&](const Entry& e) { return e.word == word; });
      if (known == entries.end()) {
        Entry e{std::string(page->FileName) + ".htm", word, 0, {}, "null"};
        // The candidates keep the order the scorer gives them, and the report has to list them in
        // the same order.
        for (const TFileItem* c : choice.tied)
          e.candidates.push_back(std::string(c->FileName) + ".htm");
        if (choice.target) e.linked_to = std::string(choice.target->FileName) + ".htm";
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

  // The console is emptied before the run and holds the output of the last run alone. The files
  // stay, so a second run finds what the first one wrote unless Reset comes between.
  Status RunWith(const std::vector<std::string>& arguments, unsigned threads = 2) {
    console_.str("");
    RunEnvironment env{fs_.get(), &console_, "prog/", threads};
    return kestril::Run(arguments, env);
  }

  std::unique_ptr<MemoryFileSystem> fs_;
  std::ostringstream console_;
};

TEST_F(ReportRunTest, ListsExactlyTheTiesTheScoringRulesMeet) {
  // Each of the six sets goes through four runs, with and without uncertain links and with and
  // without the ignore list, over the same destination.
  for (unsigned random_state = 1; random_state <= 6; ++random_state) {
    Reset();
    // The line with the hash sign is a comment: the expected list below holds just the other two,
    // in upper case. The file is there in all four runs and is used when the option names it.
    fs_->AddFile("prog/ignore.txt", "# common words\nfree\nC2.Count\n");
    GeneratedSet set(random_state);
    set.WriteTo(*fs_);
    for (bool uncertain : {false, true}) {
      for (bool ignore : {false, true}) {
        std::vector<std::string> arguments = {uncertain ? "+L" : "-L", "--report=prog/r.json",
                                              "docs", "out"};
        if (ignore) arguments.emplace_back("--ignore=prog/ignore.txt");
        ASSERT_TRUE(RunWith(arguments, 1).ok());
        std::string json = fs_->File("prog/r.json");
        ParsedReport actual = ParseJson(json);
        std::set<std::string> ignored;
        if (ignore) ignored = {"FREE", "C2.COUNT"};
        Report expected = Expected(set, uncertain, ignored);
        SCOPED_TRACE("set " + std::to_string(random_state) + (uncertain ? " +L" : " -L") +
                     (ignore ? " with ignore list" : ""));
        // What the run left as it stood is for the re-run tests; these runs
        // go over the destination of the one before.
        actual.counts.erase("unchanged_pages");
        actual.counts.erase("unchanged_files");
        EXPECT_EQ(actual.counts, expected.counts);
        std::vector<Grouped> grouped = expected.GroupedEntries();
        // Sizes first, so that the loop can index both lists.
        ASSERT_EQ(actual.grouped.size(), grouped.size());
        for (size_t i = 0; i < grouped.size(); ++i) {
          ASSERT_EQ(actual.grouped[i], grouped[i]) << "entry " << i;
        }
        // Guards the test itself: a generated set with hardly any ties would let the comparison
        // pass without showing much.
        EXPECT_GT(expected.entries.size(), 10u);
        EXPECT_LT(grouped.size(), expected.entries.size());  // some words met a tie twice
        // Every file and every set once; each set in name order.
        EXPECT_EQ(std::set<std::string>(actual.files.begin(), actual.files.end()).size(),
                  actual.files.size());
        // A set of sets drops duplicates, so equal sizes mean that no candidate set was written
        // twice under different numbers.
        EXPECT_EQ(std::set<std::vector<uint32_t>>(actual.sets.begin(), actual.sets.end()).size(),
                  actual.sets.size());
        // Any number of threads writes the same report; this run finds every
        // page written already.
        ASSERT_TRUE(RunWith(arguments, 4).ok());
        // The first report may have found some pages unchanged or none, depending on the run
        // before. Its number is replaced by the count of all pages, the one member in which the
        // two reports may differ.
        const std::regex unchanged("\"unchanged_pages\": \\d+");
        std::string all_unchanged =
            "\"unchanged_pages\": " + std::to_string(expected.counts["pages"]);
        // Compared as a bool, so that a failure does not print two long reports.
        EXPECT_TRUE(fs_->File("prog/r.json") == std::regex_replace(json, unchanged, all_unchanged));
      }
    }
  }
}

}  // namespace
}  // namespace kestril

namespace kestril {
namespace {

// Compares a whole report byte by byte. Files are numbered as the entries first mention them: the
// three candidates of Run take 0 to 2 and its page P takes 3. P_U, which appears last as the page
// of an entry, takes 6.
TEST_F(ReportRunTest, JsonOfTies) {
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_B_Run", "P_V", "P_V_C",
                           "P_V_C_Run", "P_U_R\xFF\x01", "P_V_R\xFF\x01"}) {
    fs_->AddFile("docs/" + std::string(name) + ".htm", "Run");
  }
  // Takes the place of the text given to P in the loop. Of the seven ties five are met here: Run
  // twice, and the odd name, run and U.Run once each; B.Run fits one page and is linked. The other
  // two are on P_U and P_U_R.
  fs_->AddFile("docs/P.htm", "<title>t</title>Run R\xFF\x01 Run. run B.Run U.Run");
  ASSERT_TRUE(RunWith({"--report=prog/r.json", "docs"}).ok());
  // The directory as JSON writes it, with the system's separator.
  const std::string docs = kPathSeparator == '/' ? "docs/" : "docs\\\\";
  EXPECT_EQ(
      fs_->File("prog/r.json"),
      "{\n"
      "  \"kestril_report\": 2,\n"
      "  \"source\": \"" +
          docs + "\", \"destination\": \"" + docs +
          "\",\n"
          "  \"uncertain_links\": false,\n"
          "  \"pages\": 11, \"links\": 6, \"ties\": 7, \"uncertain\": 0, \"ignored\": 0,\n"
          "  \"unchanged_pages\": 0, \"unchanged_files\": 0,\n"
          "  \"files\": [\"P_V_C_Run.htm\", \"P_U_B_Run.htm\", \"P_U_A_Run.htm\", \"P.htm\", "
          "\"P_V_R\xEF\xBF\xBD\\u0001.htm\", \"P_U_R\xEF\xBF\xBD\\u0001.htm\", \"P_U.htm\"],\n"
          "  \"candidate_sets\": [[0, 1, 2], [4, 5], [1, 2]],\n"
          "  \"ambiguous\": [\n"
          "    {\"word\": \"Run\", \"candidate_set\": 0, \"linked_to\": null, \"pages\": [[3, "
          "2]]},\n"
          "    {\"word\": \"R\xEF\xBF\xBD\\u0001\", \"candidate_set\": 1, \"linked_to\": null, "
          "\"pages\": [[3, 1]]},\n"
          "    {\"word\": \"run\", \"candidate_set\": 0, \"linked_to\": null, \"pages\": [[3, "
          "1]]},\n"
          // A qualifier that ends no owner's dotted name leaves all candidates at 0.
          "    {\"word\": \"U.Run\", \"candidate_set\": 0, \"linked_to\": null, \"pages\": [[3, "
          "1]]},\n"
          // Run meets another set below P_U, on P_U and on P_U_R: one entry.
          "    {\"word\": \"Run\", \"candidate_set\": 2, \"linked_to\": null, \"pages\": [[6, 1], "
          "[5, 1]]}\n"
          "  ]\n"
          "}\n");
}

// A page of more distinct words than a page's words are remembered for
// still lists a tied word once, with all its occurrences, and counts every
// occurrence of the words met again before and after they are forgotten.
TEST_F(ReportRunTest, ATieOnAPageOfVeryManyWordsIsOneEntry) {
  for (const char* name : {"P", "P_A", "P_A_Run", "P_B", "P_B_Run", "P_Abcdefghijklm"}) {
    fs_->AddFile("docs/" + std::string(name) + ".htm", "x");
  }
  // The same name in 5,000 ways of writing it, each a link.
  std::string text = "Run Run abcdefghijklm abcdefghijklm";
  // Each number picks a spelling by its bits, with a set bit making that letter a capital: 5 is
  // 101 in binary and gives AbCdefghijklm. Thirteen letters allow 8192 spellings, so the 5000 used
  // are all different.
  for (int cases = 0; cases < 5000; ++cases) {
    std::string word = "abcdefghijklm";
    for (size_t i = 0; i < word.size(); ++i) {
      if (cases >> i & 1) word[i] = static_cast<char>(word[i] - 'a' + 'A');
    }
    text += " " + word;
  }
  // Run and the long name are met again after the many spellings, when the words first remembered
  // may have been dropped.
  fs_->AddFile("docs/P.htm", text + " Run abcdefghijklm Run");
  ASSERT_TRUE(RunWith({"--report=prog/r.json", "docs", "out"}).ok());
  const std::string& json = fs_->File("prog/r.json");
  // The long name is linked twice before the loop's words, 5000 times in them and once after:
  // 5003. Run is met twice before and twice after, which makes 4 ties.
  EXPECT_NE(json.find("\"links\": 5003, \"ties\": 4,"), std::string::npos) << json;
  // The four occurrences stand in one pair, [2, 4]: page number 2, after the two candidates, with
  // 4 occurrences.
  EXPECT_NE(json.find("\"ambiguous\": [\n    {\"word\": \"Run\", \"candidate_set\": 0, "
                      "\"linked_to\": null, \"pages\": [[2, 4]]}\n  ]"),
            std::string::npos)
      << json;
}

TEST_F(ReportRunTest, UncertainLinksGoToTheFirstCandidate) {
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_A_Run", "P_V", "P_V_C", "P_V_C_Run"}) {
    fs_->AddFile("docs/" + std::string(name) + ".htm", "x");
  }
  fs_->AddFile("docs/P.htm", "Run Run");
  ASSERT_TRUE(RunWith({"+L", "--report=prog/r.json", "docs", "out"}).ok());
  const std::string& json = fs_->File("prog/r.json");
  // Both occurrences count as links and as uncertain, so ties stays at 0. The linked file is
  // number 0, the first of the set [0, 1].
  EXPECT_NE(json.find("\"uncertain_links\": true,\n  \"pages\": 7, \"links\": 2, \"ties\": 0, "
                      "\"uncertain\": 2, \"ignored\": 0,\n  \"unchanged_pages\": 0, "
                      "\"unchanged_files\": 0,\n  \"files\": [\"P_V_C_Run.htm\", "
                      "\"P_U_A_Run.htm\", \"P.htm\"],\n  \"candidate_sets\": [[0, 1]],\n"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"word\": \"Run\", \"candidate_set\": 0, \"linked_to\": 0, \"pages\": "
                      "[[2, 2]]}"),
            std::string::npos)
      << json;
}

TEST_F(ReportRunTest, NoPagesStillReports) {
  // A text file is no page, so the run finds none to link.
  fs_->AddFile("docs/notes.txt", "n");
  ASSERT_TRUE(RunWith({"--report=prog/r.json", "--dry-run", "+S", "docs", "out"}).ok());
  const std::string& json = fs_->File("prog/r.json");
  EXPECT_NE(json.find("\"pages\": 0, \"links\": 0,"), std::string::npos) << json;
  // The empty list closes on its own line, without the line break that comes before a first entry.
  EXPECT_TRUE(json.ends_with("  \"ambiguous\": []\n}\n")) << json;
  EXPECT_EQ(console_.str().find("Finished"), std::string::npos);
}

// A real run gives the console text, the debug log and the report to compare with. The dry run
// then starts from the same generated files in a new file system and has to say the same while
// changing no other file.
TEST_F(ReportRunTest, DryRunWritesOnlyTheReportAndTheDebugLog) {
  GeneratedSet(3).WriteTo(*fs_);
  fs_->AddFile("docs/logo.gif", "GIF");
  const std::vector<std::string> options = {"+D", "+S", "+L", "--report=prog/r.json"};
  std::vector<std::string> real = options, dry = options;
  real.insert(real.end(), {"docs", "out"});
  dry.insert(dry.end(), {"--dry-run", "docs", "out"});
  // Cuts the text before the running time, which differs from run to run. Without that line find
  // gives npos and the text stays whole.
  auto without_time = [](const std::string& text) {
    return text.substr(0, text.find("Finished in"));
  };

  ASSERT_TRUE(RunWith(real).ok());
  std::string real_console = without_time(console_.str());
  std::string real_log = without_time(fs_->File("prog/debug.log"));
  std::string real_report = fs_->File("prog/r.json");
  // Without a new file system the dry run would find the pages of the real run in out and report
  // them as unchanged.
  Reset();
  GeneratedSet(3).WriteTo(*fs_);
  fs_->AddFile("docs/logo.gif", "GIF");
  // Taken before the dry run, so that the input and the empty destination are what the files are
  // compared with afterwards.
  std::map<std::string, std::string> before = fs_->files();
  ASSERT_TRUE(RunWith(dry).ok());
  EXPECT_EQ(without_time(console_.str()), real_console);
  // The header's clock time may differ between the two runs: it is left out.
  auto without_header = [](const std::string& log) { return log.substr(log.find("\r\n")); };
  EXPECT_EQ(without_header(without_time(fs_->File("prog/debug.log"))), without_header(real_log));
  EXPECT_EQ(fs_->File("prog/r.json"), real_report);
  std::map<std::string, std::string> after = fs_->files();
  // The two files a dry run may write are taken out of the copy; what is left has to match
  // exactly.
  after.erase("prog/debug.log");
  after.erase("prog/r.json");
  EXPECT_TRUE(after == before);  // no page, copy or style sheet; no temporary file

  // Here source and destination are the same directory. The report of the run before is still
  // there and is taken out of the comparison again.
  ASSERT_TRUE(RunWith({"--dry-run", "docs"}).ok());  // in place
  after = fs_->files();
  after.erase("prog/debug.log");
  after.erase("prog/r.json");
  EXPECT_TRUE(after == before);
}

TEST_F(ReportRunTest, ReportsAndIgnoreListsTheSystemRefusesEndTheRunBeforeAnythingIsWritten) {
  fs_->AddFile("docs/P.htm", "page");
  fs_->AddFile("prog/locked.json", "old");
  // The file exists and could be found, but the file system refuses it with EACCES, for the report
  // and the ignore list alike.
  fs_->FailOn("prog/locked.json", EACCES);
  struct Case {
    std::string option;
    std::string message;
  };
  // Missing, unreadable and directory paths are run on real files (ReportCliTest);
  // a file the system refuses needs an injected fault.
  const Case cases[] = {
      {"--report=prog/locked.json", "cannot use 'prog/locked.json': Permission denied"},
      {"--ignore=prog/locked.json", "cannot use 'prog/locked.json': Permission denied"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> before = fs_->files();
    // +D and +S ask for more output, so the comparison of the files also shows that no debug log
    // was begun before the refusal.
    Status status = RunWith({"+D", "+S", c.option, "docs", "out"});
    EXPECT_EQ(status.code(), Status::Code::kIoError);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_TRUE(fs_->files() == before) << c.option;  // no page, no debug log
  }
}

}  // namespace
}  // namespace kestril

namespace kestril {
namespace {

// Pages where Run names two pages that tie on P, and what P says.
void WriteBaselinePages(MemoryFileSystem& fs, const std::string& dir, const std::string& text,
                        const std::vector<std::string>& more_pages = {}) {
  // A plain Run on P fits P_U_A_Run and P_V_B_Run equally well. The directory has to end in a
  // slash, since the names are put straight behind it.
  std::vector<std::string> names = {"P", "P_U", "P_U_A", "P_U_A_Run", "P_V", "P_V_B", "P_V_B_Run"};
  names.insert(names.end(), more_pages.begin(), more_pages.end());
  for (const std::string& name : names) fs.AddFile(dir + name + ".htm", "x");
  // Comes after the loop so that it replaces the x written to P, while the other pages keep it and
  // meet no tie.
  fs.AddFile(dir + "P.htm", text);
}

// Each case makes a baseline from the same pages, then runs changed pages against it. A tie is
// known by its word, page and candidates: fewer occurrences of Run stay known, while a third
// candidate makes both occurrences new.
TEST_F(ReportRunTest, ABaselineTellsNewTiesFromKnownOnes) {
  struct Case {
    const char* change;
    std::string text;  // of P.htm
    std::vector<std::string> more_pages;
    std::string source = "docs";
    uint64_t ties;
    uint64_t new_ties;
    // With three candidates numbered 0 to 2 the page P is file 3, hence [3] in the case with the
    // added candidate. The new tie on Go leaves Run's entry without this member.
    std::string new_pages;  // the member of Run's entry, or "" when it has none
  };
  const Case cases[] = {
      {"the same", "Run and Run", {}, "docs", 2, 0, ""},
      {"counts changed on the same page", "Run", {}, "docs", 1, 0, ""},
      {"one new tie", "Run Go", {"P_U_Go", "P_V_Go"}, "docs", 2, 1, ""},
      {"a tie gone", "Walk", {}, "docs", 0, 0, ""},
      {"a candidate added to the set",
       "Run Run",
       {"P_W", "P_W_Run"},
       "docs",
       2,
       2,
       ", \"new_pages\": [3]"},
      {"the same pages in another source directory", "Run Run", {}, "elsewhere", 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Reset();
    fs_->AddDirectory("elsewhere/");
    WriteBaselinePages(*fs_, "docs/", "Run and Run");
    ASSERT_TRUE(RunWith({"--report=prog/base.json", "--dry-run", "docs"}).ok());
    // Copied out as text, because the next Reset throws the file away; it is then put back as the
    // one trace of the first run.
    std::string baseline = fs_->File("prog/base.json");
    Reset();
    fs_->AddDirectory("elsewhere/");
    fs_->AddFile("prog/base.json", baseline);
    WriteBaselinePages(*fs_, c.source + "/", c.text, c.more_pages);
    // The pages are read from the directory of the case, so the last case shows that the source's
    // name takes no part in telling ties apart.
    Status status = RunWith({"--baseline=prog/base.json", "--report=prog/r.json",
                             "--fail-on-ambiguous", c.source, "out"});
    std::string json = fs_->File("prog/r.json");
    EXPECT_NE(json.find("\"ties\": " + std::to_string(c.ties) +
                        ", \"uncertain\": 0, \"ignored\": 0, "
                        "\"new\": " +
                        std::to_string(c.new_ties) + ",\n"),
              std::string::npos)
        << json;
    size_t run = json.find("{\"word\": \"Run\"");
    // When P no longer says Run there is no entry to look at, and the counts checked above are all
    // there is to compare.
    if (run != std::string::npos) {
      // Ends before the closing brace, so ends_with below sees the last member of the entry. An
      // entry has no braces inside it, so the first one found is its own.
      std::string entry = json.substr(run, json.find('}', run) - run);
      EXPECT_EQ(entry.find("new_pages") == std::string::npos, c.new_pages.empty()) << entry;
      if (!c.new_pages.empty()) {
        EXPECT_TRUE(entry.ends_with(c.new_pages)) << entry;
      }
    }
    // The gate fails on new ties only, after every page is written.
    EXPECT_EQ(status.code(), c.new_ties > 0 ? Status::Code::kAmbiguous : Status::Code::kOk)
        << status.message();
    // Holds for the failing cases too: the ambiguous status comes from a run that has written its
    // pages.
    EXPECT_TRUE(fs_->files().count("out/P_V_B_Run.htm"));
    if (c.new_ties > 0) {
      EXPECT_EQ(status.message(), std::to_string(c.ties) + " ambiguous words left plain (" +
                                      std::to_string(c.new_ties) + " new since the baseline)");
    }
  }
}

// The damaged baselines are all made from or beside one good report. Each has to stop the run with
// an I/O error and its own message, and the good one is tried last to show that the damage was the
// reason.
TEST_F(ReportRunTest, ABaselineThatIsNoReportOfThisVersionEndsTheRunBeforeAnythingIsWritten) {
  WriteBaselinePages(*fs_, "docs/", "Run");
  ASSERT_TRUE(RunWith({"--report=prog/v2.json", "--dry-run", "docs"}).ok());
  std::string good = fs_->File("prog/v2.json");
  // Half of the text breaks off inside the report, so the error is placed at the byte where the
  // text ends.
  fs_->AddFile("prog/cut.json", good.substr(0, good.size() / 2));
  fs_->AddFile("prog/v1.json", "{\"kestril_report\": 1, \"ambiguous\": []}");
  // The unknown member shows that the version decides first: the message names version 3 and does
  // not complain about what follows it.
  fs_->AddFile("prog/v3.json", "{\"kestril_report\": 3, \"anything\": [1, {\"a\": 2}]}");
  fs_->AddFile("prog/other.json", "{\"name\": \"not a report\"}");
  std::string bad_set = good;
  // The 18 characters replaced are the quoted name, colon, space and digit. Run is the one tied
  // word, so the report has a single set, number 0, and 7 names none.
  bad_set.replace(bad_set.find("\"candidate_set\": 0"), 18, "\"candidate_set\": 7");
  fs_->AddFile("prog/bad_set.json", bad_set);
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"missing.json", "cannot read 'prog/missing.json': No such file or directory"},
      {"cut.json", "cannot use baseline 'prog/cut.json': not a kestril report (at byte " +
                       std::to_string(good.size() / 2) + ")"},
      {"v1.json", "cannot use baseline 'prog/v1.json': a report of version 1, not 2"},
      {"v3.json", "cannot use baseline 'prog/v3.json': a report of version 3, not 2"},
      {"other.json",
       "cannot use baseline 'prog/other.json': not a kestril report (no \"kestril_report\")"},
      {"bad_set.json",
       "cannot use baseline 'prog/bad_set.json': not a kestril report (a number names no file or "
       "set)"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> before = fs_->files();
    Status status = RunWith({"+D", "--report=prog/r.json", "--fail-on-ambiguous",
                             "--baseline=prog/" + std::string(c.file), "docs", "out"});
    EXPECT_EQ(status.code(), Status::Code::kIoError) << c.file;
    EXPECT_EQ(status.message(), c.message);
    EXPECT_TRUE(fs_->files() == before) << c.file;  // no page, report or debug log
  }
  // The same baseline, whole, is accepted: the run knows every tie.
  EXPECT_TRUE(RunWith({"--fail-on-ambiguous", "--baseline=prog/v2.json", "docs", "out"}).ok());
}

// P meets three ties in two spellings, Run twice and run once, and the message counts the three
// occurrences, not the two entries. Linking them to the first candidate does not satisfy the gate,
// nor does a dry run, but ignoring the word does.
TEST_F(ReportRunTest, TheGateFailsOnlyWhenAWordWasLeftUndecided) {
  struct Case {
    std::vector<std::string> arguments;
    Status::Code code;
    std::string message;
  };
  const Case cases[] = {
      {{"docs", "out"}, Status::Code::kOk, ""},
      {{"--fail-on-ambiguous", "docs", "out"},
       Status::Code::kAmbiguous,
       "3 ambiguous words left plain"},
      {{"+L", "--fail-on-ambiguous", "docs", "out"},
       Status::Code::kAmbiguous,
       "3 ambiguous words linked to the first candidate"},
      {{"--fail-on-ambiguous", "--dry-run", "docs"},
       Status::Code::kAmbiguous,
       "3 ambiguous words left plain"},
      {{"--fail-on-ambiguous", "--ignore=prog/run.txt", "docs", "out"}, Status::Code::kOk, ""},
  };
  for (const Case& c : cases) {
    Reset();
    WriteBaselinePages(*fs_, "docs/", "Run Run run.");
    // One entry in lower case takes out both spellings, which leaves nothing for the gate to fail
    // on.
    fs_->AddFile("prog/run.txt", "run\n");
    Status status = RunWith(c.arguments);
    EXPECT_EQ(status.code(), c.code) << c.arguments[0];
    EXPECT_EQ(status.message(), c.message);
    // Looked for in the failing cases as well, since the gate speaks after the work is done and
    // does not cut the run short.
    EXPECT_NE(console_.str().find("\nFinished in "), std::string::npos);  // the run completed
  }
  std::ostringstream errors;
  // The ambiguous status has an exit status of its own, 3, so a script can tell undecided words by
  // it. The message goes to the error stream behind the program's name.
  EXPECT_EQ(ExitStatusOf(Status::Ambiguous("1 ambiguous word left plain"), errors), 3);
  EXPECT_EQ(errors.str(), "kestril: 1 ambiguous word left plain\n");
}

}  // namespace
}  // namespace kestril
