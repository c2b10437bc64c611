#include "report/ambiguity_report.h"

#include <gtest/gtest.h>

#include <string>

#include "memory_file_system.h"

namespace kestril {
namespace {

using testing::StringFile;

// The "source" of a JSON report, as written.
std::string SourceAsWritten(const std::string& source) {
  AmbiguityReport report(source, "out/", false);
  StringFile file;
  EXPECT_TRUE(report.WriteJson(file).ok());
  std::string_view text = file.text;
  size_t begin = text.find("\"source\": ") + 10;
  return std::string(text.substr(begin, text.find(", \"destination\"") - begin));
}

// A byte that must be escaped is found wherever it stands among plain ones,
// in the first eight bytes, the next eight or the few after them.
TEST(AmbiguityReportTest, JsonStringsEscapeWhatMustBeWhereverItStands) {
  struct Case {
    std::string byte;
    std::string written;
  };
  const Case cases[] = {
      {"\"", "\\\""},           {"\\", "\\\\"},   {"\x01", "\\u0001"},
      {"\x1f", "\\u001f"},      {"\x7f", "\x7f"}, {"\xc3\xa9", "\xc3\xa9"},
      {"\xff", "\xef\xbf\xbd"}, {" ", " "},       {"~", "~"},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at <= 19; ++at) {
      std::string plain(19, 'a');
      std::string source = plain.substr(0, at) + c.byte + plain.substr(at);
      std::string written = "\"";
      written.append(plain, 0, at).append(c.written).append(plain, at).append("\"");
      EXPECT_EQ(SourceAsWritten(source), written) << "at " << at;
    }
  }
}

}  // namespace
}  // namespace kestril
