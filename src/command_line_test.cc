/*
 * Feeds argument lists through ReadCommandLine and checks the resulting RunConfig, the exact error
 * text and the usage lines. The table-driven tests give each case a fresh RunConfig, since the
 * reader changes the fields its arguments name and leaves the others as they were. The last test
 * follows a usage error to its exit status.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "os/platform.h"
#include "run.h"

namespace kestril {
namespace {

// The letters of the switches that are on, in usage order.
std::string SwitchesOn(const RunConfig& config) {
  std::string letters;
  // Lines look like "  +D log debug...": two spaces, the sign, then the letter at index 3. A
  // change to that layout in SwitchesOnLines breaks this helper.
  for (const std::string& line : SwitchesOnLines(config)) letters += line[3];
  return letters;
}

// An empty name stays empty because ReadCommandLine sets no directory, not even a separator, when
// none was given.
std::string Dir(const std::string& name) { return name.empty() ? "" : name + kPathSeparator; }

TEST(CommandLineTest, SwitchesAndDirectories) {
  struct Case {
    std::vector<std::string> arguments;
    std::string enabled;
    std::string source;
    std::string dest;
  };
  // C is on by default, so it shows in `enabled` unless a case turns it off. The letters come in
  // table order, D L C S, whatever the order of the arguments.
  const Case cases[] = {
      {{}, "C", "", ""},
      {{"+L", "+S"}, "LCS", "", ""},
      {{"docs"}, "C", "docs", "docs"},
      {{"docs", "out", "extra"}, "C", "docs", "extra"},
      {{"-x", "docs"}, "C", "docs", "docs"},
      {{"+", "-", "--", "docs"}, "C", "docs", "docs"},
      {{"-old", "docs"}, "C", "docs", "docs"},
      {{"docs", "", "out"}, "C", "docs", "out"},
      {{"-c", "+Dxyz", "docs"}, "D", "docs", "docs"},
      {{"+D", "-D", "+l"}, "LC", "", ""},
      {{"--report=r", "--dry-run", "docs"}, "C", "docs", "docs"},  // no switch letter "-"
  };
  for (const Case& c : cases) {
    RunConfig config;
    ASSERT_TRUE(ReadCommandLine(c.arguments, &config).ok());
    EXPECT_EQ(SwitchesOn(config), c.enabled) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(config.source_dir, Dir(c.source));
    EXPECT_EQ(config.dest_dir, Dir(c.dest));
  }
  EXPECT_EQ(WithTrailingSeparator("docs"), std::string("docs") + kPathSeparator);
  EXPECT_EQ(WithTrailingSeparator("docs/"), "docs/");
  // Windows has two separators; elsewhere "\\" is a character of a name.
  EXPECT_EQ(WithTrailingSeparator("docs\\"), kPathSeparator == '\\' ? "docs\\" : "docs\\/");
}

TEST(CommandLineTest, LongOptionsAreReadAndEverythingElseRejected) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // empty when the arguments are fine
  };
  // Near misses of a real name, longer, misspelt or in another case, must be unknown rather than
  // matched by prefix. The last row has two bad options and expects the first.
  const Case cases[] = {
      {{"docs", "--", "-", "+L"}, ""},
      {{"--report=r.json", "--ignore=words.txt", "--dry-run", "docs"}, ""},
      {{"--report=a", "--report=b=c"}, ""},
      {{"--reprot=r.json"}, "unknown option '--reprot=r.json'"},
      {{"--reportx=r.json"}, "unknown option '--reportx=r.json'"},
      {{"--Report=r.json"}, "unknown option '--Report=r.json'"},
      {{"---"}, "unknown option '---'"},
      {{"--report"}, "option '--report' needs a value: '--report'"},
      {{"--ignore="}, "option '--ignore' needs a value: '--ignore='"},
      {{"--dry-run=x"}, "option '--dry-run' takes no value: '--dry-run=x'"},
      {{"--dry-run="}, "option '--dry-run' takes no value: '--dry-run='"},
      {{"--help=x"}, "option '--help' takes no value: '--help=x'"},
      {{"--debug-log"}, "option '--debug-log' needs a value: '--debug-log'"},
      {{"--baseline"}, "option '--baseline' needs a value: '--baseline'"},
      {{"--fail-on-ambiguous=yes"},
       "option '--fail-on-ambiguous' takes no value: '--fail-on-ambiguous=yes'"},
      {{"--fail-on-ambiguousx"}, "unknown option '--fail-on-ambiguousx'"},
      {{"docs", "--dry-run", "--bogus", "--also-bogus"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    RunConfig config;
    Status status = ReadCommandLine(c.arguments, &config);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.message();
    } else {
      EXPECT_EQ(status.code(), Status::Code::kUsageError) << c.error;
      EXPECT_EQ(status.message(), c.error);
    }
  }
  RunConfig config;
  ASSERT_TRUE(ReadCommandLine({"--report=a", "--report=b=c", "--ignore=i", "--dry-run",
                               "--ignore=j", "--debug-log=d", "--help", "--version",
                               "--baseline=x.json", "--fail-on-ambiguous"},
                              &config)
                  .ok());
  EXPECT_EQ(config.report, "b=c");  // the last one counts; "=" may follow in the value
  EXPECT_EQ(config.ignore, (std::vector<std::string>{"i", "j"}));  // every list is used
  EXPECT_TRUE(config.dry_run);
  EXPECT_EQ(config.debug_log_file, "d");
  EXPECT_TRUE(config.debug_log);  // a named debug log switches D on
  EXPECT_TRUE(config.help && config.version);
  EXPECT_EQ(config.baseline, "x.json");
  EXPECT_TRUE(config.fail_on_ambiguous);
  RunConfig none;
  // Two plain directories must leave the long-option fields tested here, and D, at their defaults.
  ASSERT_TRUE(ReadCommandLine({"docs", "out"}, &none).ok());
  EXPECT_FALSE(none.report || !none.ignore.empty() || none.dry_run || none.debug_log_file ||
               none.debug_log || none.help || none.version || none.baseline ||
               none.fail_on_ambiguous);
}

TEST(CommandLineTest, AUsageErrorStillReadsEverySwitch) {
  RunConfig config;
  // The bad option comes first, so the expected "S" shows that reading went on: "+S" added S and
  // "-C" took away the default C.
  EXPECT_FALSE(ReadCommandLine({"--bogus", "+S", "-C"}, &config).ok());
  EXPECT_EQ(SwitchesOn(config), "S");
}

TEST(CommandLineTest, UsageShowsCurrentValues) {
  RunConfig config;
  // Both values are flipped from their defaults, so lines showing the built-in ones would fail
  // below. The lower-case "s" also goes through the folding.
  ASSERT_TRUE(ReadCommandLine({"-C", "+s"}, &config).ok());
  std::vector<std::string> lines = UsageLines(config);
  ASSERT_GT(lines.size(), 16u);  // one line for each long option follows
  EXPECT_EQ(lines[11], "  D - log debug to debug.log (default off)");
  EXPECT_EQ(lines[13],
            "  C - copy other (non-html) files from source to destination (default off)");
  EXPECT_EQ(lines[14], "  S - create default CSS file (default on)");
  EXPECT_EQ(lines[16], "Long options:");
}

TEST(CommandLineTest, AUsageErrorExitsWithTwoAfterOneLine) {
  std::ostringstream errors;
  // The message gets the program name in front and one line end behind, and the status comes back
  // as the return value.
  EXPECT_EQ(ExitStatusOf(Status::UsageError("unknown option '--x'"), errors), kExitUsageError);
  EXPECT_EQ(errors.str(), "kestril: unknown option '--x'\n");
}

}  // namespace
}  // namespace kestril
