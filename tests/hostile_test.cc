// Hostile and extreme documentation directories: each row makes one, runs
// kestril on it into a separate destination and checks what came out.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "linking/link_markup.h"
#include "pages/page_names.h"
#include "pages/page_text.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::DirectoryNames;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunKestril;
using testing::TempDir;
using testing::WriteBytes;

// One parameter of HostileInputTest. `make` fills the empty source directory before the run, and
// `check` looks at what the run left, but only after an exit status of 0. Both get paths that end
// in a separator, since the rows append file names to them directly.
struct Row {
  const char* name;
  std::vector<std::string> options;
  std::function<void(const std::string& source)> make;
  std::function<void(const std::string& source, const std::string& dest)> check;
};

std::string Page(const std::string& dest, const std::string& name) {
  return ReadBytes(dest + name + ".htm");
}

// The link kestril is expected to write. The file name is escaped for an href and the dotted name
// for an attribute, but `text` goes in as it is, so callers pass text without markup characters.
std::string ExpectedLink(const std::string& file_name, const std::string& dotted,
                         const std::string& text) {
  std::string link = "<a href=\"";
  AppendHrefEscaped(link, file_name);
  link += ".htm\" title=\"";
  AppendHtmlEscaped(link, dotted);
  return link + "\">" + text + "</a>";
}

// The names the system allows: Windows forbids " * / : < > ? \ | in a name.
std::vector<std::string> AllowedNames(std::vector<std::string> names) {
  // Elsewhere only "/" and a zero byte are barred, and no name given here holds either, so the
  // whole list stays.
  if (kPathSeparator == '\\') {
    std::erase_if(names, [](const std::string& name) {
      return name.find_first_of("\"*/:<>?\\|") != std::string::npos;
    });
  }
  return names;
}

// Filtered once, so that `make` and `check` number the members alike. With "\" as the separator
// the names with a quote, angle brackets, a backslash, or a bar and a question mark drop out, and
// six of the ten remain.
const std::vector<std::string> kHostileOwners = AllowedNames(
    {"q\"t", "a&b", "h#x", "p%20", "s p", "l<t>", "caf\xc3\xa9", "b\\s", "t`{|}^?", "e=m;c,2!"});
const std::string kLongName = std::string(249, 'L');  // P_ + it + .htm: 255 bytes

const Row kRows[] = {
    {"HostileFileNames",
     {},
     [](const std::string& source) {
       std::string text = "See";
       for (size_t i = 0; i < kHostileOwners.size(); ++i) {
         const std::string& owner = kHostileOwners[i];
         WriteBytes(source + "P_" + owner + ".htm", "<title>t</title>owner\n");
         WriteBytes(source + "P_" + owner + "_Member" + std::to_string(i) + ".htm", "member\n");
         // The number makes each member name unique, so the word on page P can mean one page only.
         text += " Member" + std::to_string(i);
       }
       WriteBytes(source + "P_" + kLongName + ".htm", "long\n");
       WriteBytes(source + "P_U.htm", "\n");
       WriteBytes(source + "P_U_na\xc3\xafve.htm", "\n");
       WriteBytes(source + "P.htm", text + " " + kLongName + " na\xc3\xafve.\n");
     },
     [](const std::string&, const std::string& dest) {
       std::string expected = "See";
       for (size_t i = 0; i < kHostileOwners.size(); ++i) {
         std::string member = "Member" + std::to_string(i);
         expected += ' ';
         expected += ExpectedLink("P_" + kHostileOwners[i] + "_" + member,
                                  "P." + kHostileOwners[i] + "." + member, member);
         std::string title;
         AppendHtmlEscaped(title, "P." + kHostileOwners[i]);
         EXPECT_EQ(Page(dest, "P_" + kHostileOwners[i]), "<title>" + title + "</title>owner\r\n");
       }
       expected += " " + ExpectedLink("P_" + kLongName, "P." + kLongName, kLongName);
       expected += " " + ExpectedLink("P_U_na\xc3\xafve", "P.U.na\xc3\xafve", "na\xc3\xafve") + ".";
       EXPECT_EQ(Page(dest, "P"), expected + "\r\n");
     }},
    {"OnePageOf200MegabytesOnOneLine",
     {},
     [](const std::string& source) {
       std::string line;
       // 200 << 20 is 209,715,200 bytes. The text has no line break, and its only word that names
       // a page is P, the page itself.
       line.reserve(200 << 20);
       while (line.size() < (200u << 20)) line += "lorem ipsum dolor sit amet P, ";
       WriteBytes(source + "P.htm", line);
       WriteBytes(source + "P_Q.htm", "P\n");
     },
     [](const std::string& source, const std::string& dest) {
       // A page's own name stays plain, so nothing changes but the line end added after the last
       // byte.
       EXPECT_EQ(Page(dest, "P"), ReadBytes(source + "P.htm") + "\r\n");
     }},
    {"HundredThousandPagesShareOneName",
     {},
     [](const std::string& source) {
       WriteBytes(source + "P.htm", "Run\n");
       for (int i = 0; i < 100000; ++i)
         WriteBytes(source + "P_" + std::to_string(i) + "_Run.htm", "");
       WriteBytes(source + "P_W.htm", "Run\n");
       WriteBytes(source + "P_W_Run.htm", "Run\n");
       WriteBytes(source + "P_W_Go.htm", "Run\n");
     },
     [](const std::string&, const std::string& dest) {
       EXPECT_EQ(Page(dest, "P"), "Run\r\n");  // 100,001 candidates tie
       // Seen from a member of P.W, the sibling P.W.Run is nearer than the other 100,000, so here
       // the same word does link.
       EXPECT_EQ(Page(dest, "P_W_Go"), ExpectedLink("P_W_Run", "P.W.Run", "Run") + "\r\n");
       // The 100,000 numbered pages and the four named ones.
       EXPECT_EQ(DirectoryNames(dest).size(), 100004u);
     }},
    {"BaseClassesInACycleOfThree",
     {},
     [](const std::string& source) {
       // A's base is B, B's is C, C's is A. Only V_B and X_D have a member Go,
       // both in units of their own: on C's page Go is inherited from B only by
       // walking round the cycle (C, A, B), and that alone decides its link.
       auto base = [](const char* name) {
         return std::string(kClassHierarchyMarker) + name + "</td>\n";
       };
       // The three class pages are not in this list; they follow with their base class and the
       // word Go. A and C get a member of another name, so neither has a Go of its own.
       for (const char* name : {"P", "P_U", "P_V", "P_W", "P_X", "P_U_A_Own", "P_W_C_Own",
                                "P_V_B_Go", "P_X_D", "P_X_D_Go"}) {
         WriteBytes(source + name + ".htm", "\n");
       }
       WriteBytes(source + "P_U_A.htm", base("B") + "Go\n");
       WriteBytes(source + "P_V_B.htm", base("C") + "Go\n");
       WriteBytes(source + "P_W_C.htm", base("A") + "Go\n");
     },
     [](const std::string&, const std::string& dest) {
       std::string go_of_b = ExpectedLink("P_V_B_Go", "P.V.B.Go", "Go") + "\r\n";
       for (const char* page : {"P_U_A", "P_W_C"}) {
         std::string text = Page(dest, page);
         // Only the tail is compared, because the base class line comes first and its form is not
         // what this row settles.
         EXPECT_EQ(text.substr(text.size() - go_of_b.size()), go_of_b) << page;
       }
       // B's own member is nearest of all on B's page.
       EXPECT_NE(Page(dest, "P_V_B").find(go_of_b), std::string::npos);
     }},
    {"DeepOwnerChain",
     {},
     [](const std::string& source) {
       std::string name = "P";
       // Writes P and 119 pages below it. The last name, with 120 times "_x", is 241 bytes long,
       // so with ".htm" it still fits the usual limit of 255.
       for (int depth = 0; depth < 120; ++depth) {
         WriteBytes(source + name + ".htm", "<title></title>x\n");
         name += "_x";
       }
       WriteBytes(source + name + ".htm", "<title>deepest</title>\n");
     },
     [](const std::string&, const std::string& dest) {
       // Each name holds the one before it and "_", so each page is one level
       // deeper; from the fourth level on, a page's own name keeps its underscores.
       std::string name = "P", dotted = "P";
       for (int depth = 0; depth < 120; ++depth) {
         // The name grows before NamePart sees it, so each part appended belongs to the page one
         // level further down.
         name += "_x";
         dotted.append(".").append(NamePart(name));
       }
       EXPECT_EQ(Page(dest, name), "<title>" + dotted + "</title>\r\n");
     }},
    {"EmptyFiles",
     {},
     [](const std::string& source) {
       WriteBytes(source + "P.htm", "");
       WriteBytes(source + "P_A.htm", "");
     },
     [](const std::string&, const std::string& dest) {
       EXPECT_EQ(Page(dest, "P"), "\r\n");
       EXPECT_EQ(Page(dest, "P_A"), "\r\n");
     }},
    {"BinaryGarbageNamedHtm",
     {},
     [](const std::string& source) {
       // A fixed seed gives the same bytes on each run, so a failure can be repeated.
       std::mt19937 random(42);
       std::string garbage;
       for (int i = 0; i < 1 << 20; ++i) garbage += static_cast<char>(random() % 256);
       WriteBytes(source + "P.htm", "<p>" + garbage.substr(0, 1000));
       WriteBytes(source + "P_garbage.htm", garbage);
       WriteBytes(source + "P_Z.htm", "garbage");
     },
     [](const std::string& source, const std::string& dest) {
       // The exact output for such bytes is not spelled out: it must be at least as long as the
       // page text and the two bytes of the final line end.
       std::string text = PageTextFromFile(ReadBytes(source + "P_garbage.htm"));
       std::string out = Page(dest, "P_garbage");
       EXPECT_GE(out.size(), text.size() + 2);
       // The page is still a link target although its own bytes are noise.
       EXPECT_EQ(Page(dest, "P_Z"), ExpectedLink("P_garbage", "P.garbage", "garbage") + "\r\n");
     }},
    {"HundredThousandFilesThatAreNotPages",
     {},
     [](const std::string& source) {
       WriteBytes(source + "P.htm", "page\n");
       for (int i = 0; i < 100000; ++i) WriteBytes(source + "f" + std::to_string(i) + ".gif", "g");
     },
     [](const std::string&, const std::string& dest) {
       EXPECT_EQ(DirectoryNames(dest).size(), 100001u);
       EXPECT_EQ(ReadBytes(dest + "f99999.gif"), "g");
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row;
// without it a failure would print the row's raw bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class HostileInputTest : public ::testing::TestWithParam<Row> {};

// Fresh directories for each row keep one row's files out of the next. Options go before the two
// paths, and a failed run ends the test before `check`, which would find no complete output to
// compare.
TEST_P(HostileInputTest, RunsCleanly) {
  const Row& row = GetParam();
  TempDir source, dest;
  row.make(source.path());
  std::vector<std::string> arguments = row.options;
  arguments.push_back(source.path());
  arguments.push_back(dest.path());
  Outcome outcome = RunKestril(arguments);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  row.check(source.path(), dest.path());
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, HostileInputTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace kestril
