/*
 * Turns program arguments into option switches and two directories, and renders the usage text
 * from the same kind of table. ReadCommandLine starts from the default table and hands each signed
 * argument to ApplyOption, which changes the table in place, so a later switch overrides an
 * earlier one.
 */
#include "options.h"

#include "ascii_case.h"
#include "platform.h"

namespace kestril {

namespace {

void ApplyOption(const std::string& argument, OptionTable& options) {
  if (argument.size() < 2) return;  // a lone "+" or "-" changes nothing
  // Only the character after the sign counts: "+Dxyz" acts as "+D", and "-old" matches no row and
  // changes nothing.
  char letter = static_cast<char>(AsciiFold(argument[1]));
  for (OptionRecord& row : options) {
    if (row.Letter == letter) row.Enabled = argument[0] == '+';
  }
}

}  // namespace

OptionTable DefaultOptions() {
  return {{{"log debug to debug.log", 'D', false},
           {"create uncertain links", 'L', false},
           {"copy other (non-html) files from source to destination", 'C', true},
           {"create default CSS file", 'S', false}}};
}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  for (const std::string& argument : arguments) {
    // An empty argument would otherwise reach the directory branches and could blank a destination
    // already given.
    if (argument.empty()) continue;
    if (argument[0] == '-' || argument[0] == '+') {
      ApplyOption(argument, result.Options);
    } else if (result.SourceDir.empty()) {
      result.SourceDir = argument;
    } else {
      result.DestDir = argument;
    }
  }
  // Waits for the end of the loop, when it is known that no second directory follows.
  if (result.DestDir.empty()) result.DestDir = result.SourceDir;
  return result;
}

std::string WithTrailingSeparator(std::string dir) {
  // The empty test must come first, because back() is undefined on an empty string.
  if (dir.empty() || !IsPathSeparator(dir.back())) dir.push_back(kPathSeparator);
  return dir;
}

std::vector<std::string> UsageLines(const OptionTable& options) {
  std::vector<std::string> lines = {
      "USAGE: KESTRIL [options] <src_dir> [dest_dir]",
      "",
      "Directories:",
      "  src_dir - source directory with SORWEN documentation html files",
      "  dest_dir - destination directory (if not specified will use src_dir)",
      "",
      "Options format:",
      "  -X - toggle X option off",
      "  +X - toggle X option on",
      "",
      "Options:",
  };
  for (const OptionRecord& row : options) {
    lines.push_back(std::string("  ") + row.Letter + " - " + row.Description + " (default " +
                    (row.Enabled ? "on" : "off") + ")");
  }
  return lines;
}

}  // namespace kestril
