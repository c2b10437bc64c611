/*
 * Checks argument parsing, the trailing separator and the usage text. Each parsing case is a row
 * of arguments with the expected switches and directories, and Enabled reduces the resulting table
 * to a short string that can be compared at once.
 */
#include "options.h"

#include <gtest/gtest.h>

#include "platform.h"

namespace kestril {
namespace {

// Letters come out in table order, not argument order: "+S" before "+L" would still give "LCS".
std::string Enabled(const OptionTable& options) {
  std::string letters;
  for (const OptionRecord& row : options) {
    if (row.Enabled) letters += row.Letter;
  }
  return letters;
}

TEST(OptionsTest, CommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    std::string enabled;
    std::string source;
    std::string dest;
  };
  const Case cases[] = {
      {{}, "C", "", ""},
      {{"+L", "+S"}, "LCS", "", ""},
      {{"docs"}, "C", "docs", "docs"},
      {{"docs", "out", "extra"}, "C", "docs", "extra"},
      {{"-x", "docs"}, "C", "docs", "docs"},
      {{"+", "-", "docs"}, "C", "docs", "docs"},
      {{"-old", "docs"}, "C", "docs", "docs"},
      {{"docs", "", "out"}, "C", "docs", "out"},
      {{"-c", "+Dxyz", "docs"}, "D", "docs", "docs"},
      {{"+D", "-D", "+l"}, "LC", "", ""},
  };
  for (const Case& c : cases) {
    CommandLine line = ReadCommandLine(c.arguments);
    // Prints the arguments on failure, since the loop would otherwise not tell which row broke.
    EXPECT_EQ(Enabled(line.Options), c.enabled) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.SourceDir, c.source);
    EXPECT_EQ(line.DestDir, c.dest);
  }
  EXPECT_EQ(WithTrailingSeparator("docs"), std::string("docs") + kPathSeparator);
  EXPECT_EQ(WithTrailingSeparator("docs/"), "docs/");
  // Windows has two separators; elsewhere "\\" is a character of a name.
  EXPECT_EQ(WithTrailingSeparator("docs\\"), kPathSeparator == '\\' ? "docs\\" : "docs\\/");
}

TEST(OptionsTest, UsageShowsCurrentValues) {
  std::vector<std::string> lines = UsageLines(ReadCommandLine({"-C", "+s"}).Options);
  // Eleven fixed lines precede the four option rows, so table row 2 (C) is lines[13]. ASSERT ends
  // the test here on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[11], "  D - log debug to debug.log (default off)");
  EXPECT_EQ(lines[13],
            "  C - copy other (non-html) files from source to destination (default off)");
  EXPECT_EQ(lines[14], "  S - create default CSS file (default on)");
}

}  // namespace
}  // namespace kestril
