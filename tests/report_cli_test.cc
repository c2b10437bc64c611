// Runs the built executable with the long options: usage errors, bad report
// paths and ignore files, dry runs, and the links of the HTML report.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>

#include "test_util.h"

namespace kestril {
namespace {

using testing::DirectoryNames;
using testing::FsPath;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunKestril;
using testing::TempDir;
using testing::WriteBytes;

// A page tree where Run and Create each name pages under two classes.
void WriteTiedPages(const std::string& dir) {
  // With owners following the underscores, P ties on three words (Run, Create and Run again),
  // while "P_W a&b" and "P_W a&b_Run" tie on Create alone: five in all, the number the gate test
  // expects. Changing these names or this text shifts the counts asserted further down.
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_A_Create", "P_V", "P_V_B",
                           "P_V_B_Run", "P_V_B_Create", "P_W a&b", "P_W a&b_Run"}) {
    WriteBytes(dir + name + ".htm", std::string("<title>x</title>\nRun, Create. Run and ") + name);
  }
}

TEST(ReportCliTest, UsageErrorsExitWithTwoAndTouchNothing) {
  TempDir dir;
  WriteTiedPages(dir.path());
  std::string before = ReadBytes(dir.path() + "P.htm");
  for (const std::string bad :
       {"--reprot=r.json", "--report=", "--report", "--ignore", "--dry-run=x", "--dry-run=yes"}) {
    // A valid report option stands before the bad one, so a run that acted on options as it met
    // them would leave r.json behind.
    Outcome outcome = RunKestril({"--report=" + dir.path() + "r.json", bad, dir.path()});
    EXPECT_EQ(outcome.exit_status, 2) << bad;
    EXPECT_NE(outcome.out.find("\nOptions:\n"), std::string::npos);
    EXPECT_NE(outcome.out.find("\nLong options:\n"), std::string::npos);
    EXPECT_NE(outcome.err.find(bad), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(ReadBytes(dir.path() + "P.htm"), before);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "r.json"));
  }
}

TEST(ReportCliTest, BadReportPathsAndIgnoreFilesAreFoundBeforeAnyPageIsWritten) {
  TempDir dir, other;
  WriteTiedPages(dir.path());
  WriteBytes(other.path() + "garbage", std::string("Create\n\x00\x01\xFF\xFE\x80", 11));
  std::vector<std::string> names = DirectoryNames(dir.path());
  std::string before = ReadBytes(dir.path() + "P.htm");
  struct Case {
    std::string option;
    std::string error;
  };
  const Case cases[] = {
      {"--report=" + other.path() + "missing/r.json",
       "cannot write '" + other.path() + "missing/r.json': No such file or directory"},
      {"--report=" + other.path(), "cannot write '" + other.path() + "': Is a directory"},
      {"--ignore=" + other.path() + "missing",
       "cannot read '" + other.path() + "missing': No such file or directory"},
      {"--ignore=" + other.path() + "garbage",
       "cannot read ignore list '" + other.path() + "garbage': line 2 is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunKestril({"+S", c.option, dir.path()});  // in place
    EXPECT_EQ(outcome.exit_status, 1) << c.option;
    // The ignore list message is worded by the program itself, so it is compared in full on every
    // platform; the other reasons come from the system.
    bool system_reason = c.error.find("ignore list") == std::string::npos;
    if (kPathSeparator == '\\' && system_reason) {
      // Windows words its reasons in the user's language (and Wine its own
      // way): the line names the file, and a reason follows.
      std::string start = "kestril: " + c.error.substr(0, c.error.find("': ") + 3);
      EXPECT_EQ(outcome.err.rfind(start, 0), 0u) << outcome.err;
      // The first line end must also be the last character, which holds the message to a single
      // line.
      EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, "kestril: " + c.error + "\n");
    }
    // The error has to come before the page list is read, not merely before the first write.
    EXPECT_EQ(outcome.out.find("Reading files list"), std::string::npos);
    EXPECT_EQ(DirectoryNames(dir.path()), names);
    EXPECT_EQ(ReadBytes(dir.path() + "P.htm"), before);
  }
}

TEST(ReportCliTest, IgnoredWordsStayPlainEvenWithAHugeLineInTheList) {
  TempDir source, dest, other;
  WriteTiedPages(source.path());
  // The entry is indented, has a trailing space and is in lower case, yet must match "Create" in
  // the pages. The line of 1048576 characters must neither fail the run nor spoil the entry before
  // it.
  WriteBytes(other.path() + "words",
             "# never link\n  create \n" + std::string(1 << 20, 'x') + "\n");
  Outcome outcome = RunKestril({"--ignore=" + other.path() + "words",
                                "--report=" + other.path() + "r.json", source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  std::string page = ReadBytes(dest.path() + "P_U_A.htm");
  EXPECT_NE(page.find("<a href=\"P_U_A_Run.htm\""), std::string::npos);
  // The word itself is still in the text, so the test looks for the file name, which only a link
  // would bring in.
  EXPECT_EQ(page.find("Create.htm"), std::string::npos);
  std::string report = ReadBytes(other.path() + "r.json");
  // Create on every page but its own two.
  EXPECT_NE(report.find("\"ignored\": 9,"), std::string::npos) << report;
  EXPECT_EQ(report.find("\"word\": \"Create\""), std::string::npos);
}

TEST(ReportCliTest, ADryRunInPlaceChangesNoPage) {
  TempDir dir, other;
  WriteTiedPages(dir.path());
  WriteBytes(dir.path() + "logo.gif", "GIF");
  std::vector<std::string> names = DirectoryNames(dir.path());
  std::vector<std::string> before;
  before.reserve(names.size());
  for (const std::string& name : names) before.push_back(ReadBytes(dir.path() + name));
  // The report goes to another directory, so the listing of dir can be compared exactly. With +S a
  // real run would add a style sheet there.
  Outcome outcome =
      RunKestril({"+S", "--dry-run", "--report=" + other.path() + "r.json", dir.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("Writing parsed files...\nDestroying objects...\nCreating default "
                             "css...\n\nFinished in "),
            std::string::npos);
  // Fatal on a mismatch, because the loop below pairs names[i] with before[i].
  ASSERT_EQ(DirectoryNames(dir.path()), names);  // no style sheet, no temporary file
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ReadBytes(dir.path() + names[i]), before[i]) << names[i];
  }
  // The eleven names of WriteTiedPages; logo.gif is not counted as a page.
  EXPECT_NE(ReadBytes(other.path() + "r.json").find("\"pages\": 11, "), std::string::npos);
}

TEST(ReportCliTest, TheGateExitsWithThreeOnNewAmbiguityOnly) {
  TempDir source, dest, other;
  WriteTiedPages(source.path());
  // Kept outside source and dest, so that it is never among the files of a run.
  const std::string baseline = other.path() + "base.json";
  // Without the gate, ties are no failure.
  Outcome outcome = RunKestril({"--report=" + baseline, source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");

  outcome = RunKestril({"--fail-on-ambiguous", source.path(), dest.path()});
  // Status 3 sets a tie apart from usage errors (2) and from files that can't be read or written
  // (1). The pages are written all the same, as the checks below show.
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_EQ(outcome.err, "kestril: 5 ambiguous words left plain\n");
  EXPECT_NE(outcome.out.find("\nFinished in "), std::string::npos);  // the run completed
  EXPECT_TRUE(std::filesystem::exists(FsPath(dest.path() + "P_W a&b_Run.htm")));

  // Only one directory is named, so without the dry run the pages would be linked in place and the
  // next run would no longer read the same text.
  outcome =
      RunKestril({"--fail-on-ambiguous", "--baseline=" + baseline, "--dry-run", source.path()});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");

  // One page more that meets the same ties: new since the baseline.
  WriteBytes(source.path() + "P_X.htm", "Run and Create");
  outcome =
      RunKestril({"--fail-on-ambiguous", "--baseline=" + baseline, "--dry-run", source.path()});
  EXPECT_EQ(outcome.exit_status, 3);
  // P_X adds one tie on Run and one on Create, so 5 + 2 = 7. The message gives the total, with the
  // new ones in brackets.
  EXPECT_EQ(outcome.err, "kestril: 7 ambiguous words left plain (2 new since the baseline)\n");
}

// Percent-decodes an href.
std::string Decoded(const std::string& href) {
  std::string out;
  for (size_t i = 0; i < href.size(); ++i) {
    // A percent sign without two characters after it is copied as it stands. In "a%26b" the digits
    // "26" give 0x26, an ampersand, and i then skips both digits.
    if (href[i] == '%' && i + 2 < href.size()) {
      // Yields one byte for each escape, so "%C3%A9" becomes the two UTF-8 bytes of a single
      // letter. Digits that aren't hexadecimal make stoi throw, which fails the test.
      out += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += href[i];
    }
  }
  return out;
}

TEST(ReportCliTest, HtmlReportLinksReachThePagesFromWhereItIsWritten) {
  TempDir source, site;
  WriteTiedPages(source.path());
  std::filesystem::create_directories(site.path() + "pages");
  std::filesystem::create_directories(site.path() + "reports/today");
  std::filesystem::create_directories(site.path() + "real/sub");
  // Names beyond ASCII, which Windows holds in UTF-16 and kestril in UTF-8.
  const std::string accented = "r\xC3\xA9sum\xC3\xA9s", pages_accented = "p\xC3\xA4ges";
  std::filesystem::create_directories(FsPath(site.path() + accented));
  std::filesystem::create_directories(FsPath(site.path() + pages_accented));
  struct Case {
    std::string report;  // as named
    std::string lands;   // where it really is
    std::string href_start;
    std::string pages = "pages";
  };
  // In the accented case only "../p" is asked of the href, since the letter after it may be
  // written raw or percent-encoded; decoding and opening the target checks the rest.
  std::vector<Case> cases = {
      {site.path() + "reports/today/ties.html", site.path() + "reports/today/ties.html",
       "../../pages/"},
      {site.path() + accented + "/ties.html", site.path() + accented + "/ties.html", "../p",
       pages_accented},
  };
  // Through a link: "lnk/.." is the directory above the link's target.
  if (testing::MakeSymlink(site.path() + "real/sub", site.path() + "lnk")) {
    cases.push_back(
        {site.path() + "lnk/../ties.html", site.path() + "real/ties.html", "../pages/"});
  }
#ifdef _WIN32
  // On another drive than the pages no relative path leads there: file: URLs.
  std::string other_drive = std::toupper(site.path()[0]) == 'C' ? "Z:\\tmp\\" : "C:\\";
  std::string far_report = other_drive + "kestril-report-cli-test-ties.html";
  if (std::filesystem::is_directory(testing::FsPath(other_drive))) {
    cases.push_back({far_report, far_report, "file:///"});
  }
#endif
  for (const Case& c : cases) {
    Outcome outcome = RunKestril({"--report=" + c.report, source.path(), site.path() + c.pages});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    std::string html = ReadBytes(c.lands);
    // The directory of the report with its final slash, taken from where the file really lies. For
    // the far report, which has only backslashes, rfind gives npos, npos + 1 is 0 and the result
    // is empty; its file: links don't use it.
    std::string from = c.lands.substr(0, c.lands.rfind('/') + 1);
    // Group 1 is the href and group 2 the text. The pattern holds a bracket followed by a quote,
    // which would end a plain raw string, hence the "re" delimiter.
    static const std::regex link(R"re(<a href="([^"]*)">([^<]*)</a>)re");
    size_t links = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
      std::string href = (*it)[1];
      EXPECT_EQ(href.rfind(c.href_start, 0), 0u) << href;
      std::string target =
          href.rfind("file:///", 0) == 0 ? Decoded(href.substr(8)) : from + Decoded(href);
      ASSERT_TRUE(std::filesystem::exists(FsPath(target))) << target;
      std::string title = (*it)[2];  // escaped alike in both
      // An existing file is not enough: the link's text must also be the title of the page it
      // reaches.
      EXPECT_NE(ReadBytes(target).find("<title>" + title + "</title>"), std::string::npos)
          << target << " " << title;
      ++links;
    }
    // Without a minimum, a report holding no links at all would pass, as the loop would check
    // nothing.
    EXPECT_GE(links, 8u);
  }
#ifdef _WIN32
  // This report lies outside the temporary directories, so it is removed by hand; remove accepts a
  // file that was never written.
  std::filesystem::remove(testing::FsPath(far_report));
#endif
}

}  // namespace
}  // namespace kestril
