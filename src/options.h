// The command line: four on/off options and the source and destination directories.
#ifndef KESTRIL_OPTIONS_H_
#define KESTRIL_OPTIONS_H_

#include <array>
#include <string>
#include <vector>

namespace kestril {

struct OptionRecord {
  const char* Description;
  char Letter;
  bool Enabled;
};

// The option rows in their fixed order; the enumerators index `Options`.
enum OptionRow { kDebugLog = 0, kUncertainLinks = 1, kCopyOtherFiles = 2, kCreateStyleSheet = 3 };

using OptionTable = std::array<OptionRecord, 4>;

// The table with every option at its default.
OptionTable DefaultOptions();

struct CommandLine {
  OptionTable Options = DefaultOptions();
  std::string SourceDir;  // empty when no directory was given
  std::string DestDir;    // the source directory when only one was given
};

// Reads the arguments that follow the program path. "+X"/"-X" switch option X
// (any case) on or off; other arguments are directories, the last one after
// the first being the destination. Unknown letters are ignored.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

// Appends the path separator unless `dir` already ends with one.
std::string WithTrailingSeparator(std::string dir);

// The usage screen, one line per entry, showing the options' current values.
std::vector<std::string> UsageLines(const OptionTable& options);

}  // namespace kestril

#endif  // KESTRIL_OPTIONS_H_
