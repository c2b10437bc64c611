/*
 * Runs argument lists through ReadLongOptions and compares the status code and the exact message,
 * then looks at the stored values. A last test follows a usage error to the exit status and the
 * line printed for it.
 */
#include "long_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "run.h"

namespace kestril {
namespace {

TEST(LongOptionsTest, ReadsKnownOptionsAndRejectsEverythingElse) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // empty when the arguments are fine
  };
  // "---" is longer than "--", so it is read as an option named "-" and refused. The last case has
  // two unknown names and expects the first in the message.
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
      {{"docs", "--dry-run", "--bogus", "--also-bogus"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so no value carries over from the one before.
    LongOptions options;
    Status status = ReadLongOptions(c.arguments, &options);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.message();
    } else {
      EXPECT_EQ(status.code(), Status::Code::kUsageError) << c.error;
      EXPECT_EQ(status.message(), c.error);
    }
  }
  LongOptions options;
  ASSERT_TRUE(
      ReadLongOptions({"--report=a", "--report=b=c", "--ignore=i", "--dry-run"}, &options).ok());
  EXPECT_EQ(options.report, "b=c");  // the last one counts; "=" may follow in the value
  EXPECT_EQ(options.ignore, "i");
  EXPECT_TRUE(options.dry_run);
  LongOptions none;
  ASSERT_TRUE(ReadLongOptions({"docs", "out"}, &none).ok());
  // The optionals are tested for presence here, not for their contents.
  EXPECT_FALSE(none.report || none.ignore || none.dry_run);
}

TEST(LongOptionsTest, AUsageErrorExitsWithTwoAfterOneLine) {
  std::ostringstream errors;
  // The stream must hold the program name, the message and a single newline, nothing else.
  EXPECT_EQ(ExitStatusOf(Status::UsageError("unknown option '--x'"), errors), kExitUsageError);
  EXPECT_EQ(errors.str(), "kestril: unknown option '--x'\n");
}

}  // namespace
}  // namespace kestril
