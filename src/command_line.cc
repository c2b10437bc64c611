/*
 * Two tables pair what the user types with a pointer to the RunConfig field it sets, and both the
 * reader and the usage screen walk them. ReadCommandLine sorts the arguments into long options,
 * switches and directories, keeps the first error while it goes on reading, and settles the
 * dependent fields after the loop. UsageLines and SwitchesOnLines read the switch fields back
 * through the same table.
 */
#include "command_line.h"

#include <string_view>
#include <variant>

#include "base/ascii_case.h"
#include "linking/external_sets.h"
#include "os/platform.h"

namespace kestril {

namespace {

// A switch: its letter, its line on the usage screen and the field it sets.
struct Switch {
  // Compared with the folded argument letter but not folded itself, so a row must use the case
  // AsciiFold yields.
  char letter;
  const char* description;
  bool RunConfig::*field;
};

constexpr Switch kSwitches[] = {
    {'D', "log debug to debug.log", &RunConfig::debug_log},
    {'L', "create uncertain links", &RunConfig::uncertain_links},
    {'C', "copy other (non-html) files from source to destination", &RunConfig::copy_other_files},
    {'S', "create default CSS file", &RunConfig::create_style_sheet},
};

// A long option: a switch ("--name") or one that takes a value ("--name=value").
struct LongOption {
  std::string_view name;
  std::string_view usage;  // its line on the usage screen
  // The alternative held decides how the option is read: a bool refuses a value, an optional is
  // overwritten by a repeat, a vector gathers them.
  std::variant<bool RunConfig::*, std::optional<std::string> RunConfig::*,
               std::vector<std::string> RunConfig::*>
      field;
};

const LongOption kLongOptions[] = {
    {"report",
     "  --report=FILE - write the words left undecided to FILE (HTML if it ends in .html, else "
     "JSON)",
     &RunConfig::report},
    {"ignore",
     "  --ignore=FILE - never link the words listed in FILE, one per line (may be given more "
     "than once)",
     &RunConfig::ignore},
    {"dry-run", "  --dry-run - read, resolve and report, but write no page, copy or style sheet",
     &RunConfig::dry_run},
    {"baseline",
     "  --baseline=REPORT - count the ties listed in REPORT (JSON, of an earlier run) as known",
     &RunConfig::baseline},
    {"fail-on-ambiguous",
     "  --fail-on-ambiguous - exit with status 3 when any word was left undecided (any new one)",
     &RunConfig::fail_on_ambiguous},
    {"debug-log", "  --debug-log=FILE - log debug to FILE (turns D on)",
     &RunConfig::debug_log_file},
    {"inventory", "  --inventory=FILE - write an inventory of the pages (objects.inv) to FILE",
     &RunConfig::inventory},
    {"external",
     "  --external=INVENTORY[=LOCATION] - link words naming no page here to the set of INVENTORY "
     "(objects.inv) under LOCATION (default: its directory; may be given more than once)",
     &RunConfig::external},
    {"help", "  --help - show this screen", &RunConfig::help},
    {"version", "  --version - show the version", &RunConfig::version},
};

// Looks at the first two characters and nothing more: "+Dxyz" turns D on, and "-old" asks for O,
// which matches no row.
void ApplySwitch(const std::string& argument, RunConfig* config) {
  if (argument.size() < 2) return;  // a lone "+" or "-" changes nothing
  char letter = static_cast<char>(AsciiFold(argument[1]));
  for (const Switch& row : kSwitches) {
    if (row.letter == letter) config->*row.field = argument[0] == '+';
  }
}

// Reads "--name" or "--name=value" (`argument`, longer than "--").
Status ApplyLongOption(const std::string& argument, RunConfig* config) {
  std::string_view text(argument);
  text.remove_prefix(2);
  size_t equals = text.find('=');
  // With no "=", `equals` is npos and the name is the whole text. In "--report=b=c" the first "="
  // cuts, giving the name "report" and the value "b=c". Names must match whole and in exact case.
  std::string_view name = text.substr(0, equals);
  for (const LongOption& option : kLongOptions) {
    if (option.name != name) continue;
    std::string quoted = "option '--" + std::string(name) + "'";
    if (auto* flag = std::get_if<bool RunConfig::*>(&option.field)) {
      // Even an empty value is refused, so "--dry-run=" is an error as much as "--dry-run=x".
      if (equals != std::string_view::npos) {
        return Status::UsageError(quoted + " takes no value: '" + argument + "'");
      }
      config->** flag = true;
      return Status::Ok();
    }
    if (equals == std::string_view::npos || equals + 1 == text.size()) {
      return Status::UsageError(quoted + " needs a value: '" + argument + "'");
    }
    std::string value(text.substr(equals + 1));
    if (auto* list = std::get_if<std::vector<std::string> RunConfig::*>(&option.field)) {
      (config->**list).push_back(std::move(value));
    } else {
      config->*std::get<std::optional<std::string> RunConfig::*>(option.field) = std::move(value);
    }
    return Status::Ok();
  }
  return Status::UsageError("unknown option '" + argument + "'");
}

}  // namespace

Status ReadCommandLine(const std::vector<std::string>& arguments, RunConfig* config) {
  Status first_error;
  std::string source, dest;
  for (const std::string& argument : arguments) {
    // Past this point argument[0] exists, and an empty `source` can stand for no directory yet.
    if (argument.empty()) continue;
    // A lone "--" fails the length test and falls to ApplySwitch, where "-" is no switch letter.
    if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
      Status status = ApplyLongOption(argument, config);
      if (first_error.ok()) first_error = std::move(status);
    } else if (argument[0] == '-' || argument[0] == '+') {
      ApplySwitch(argument, config);
    } else if (source.empty()) {
      source = argument;
    } else {
      dest = argument;
    }
  }
  // Done after the loop so that a named log file wins over a "-D" given before or after it.
  if (config->debug_log_file) config->debug_log = true;
  if (!source.empty()) {
    config->source_dir = WithTrailingSeparator(source);
    config->dest_dir = WithTrailingSeparator(dest.empty() ? source : dest);
  }
  return first_error;
}

ExternalSetArgument SplitExternalSetArgument(const std::string& value) {
  size_t equals = value.find('=');
  // "a=b=c" gives inventory "a" and location "b=c"; "a=" gives an empty location, not the default
  // one.
  if (equals == std::string::npos) return {value, DefaultLocation(value)};
  return {value.substr(0, equals), value.substr(equals + 1)};
}

std::string WithTrailingSeparator(std::string dir) {
  // An empty name becomes a lone separator, so ReadCommandLine tests that a source was given
  // before it calls this.
  if (dir.empty() || !IsPathSeparator(dir.back())) dir.push_back(kPathSeparator);
  return dir;
}

std::vector<std::string> UsageLines(const RunConfig& config) {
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
  for (const Switch& row : kSwitches) {
    // The value comes from `config`, so after "-C" the line for C ends with "(default off)".
    lines.push_back(std::string("  ") + row.letter + " - " + row.description + " (default " +
                    (config.*row.field ? "on" : "off") + ")");
  }
  lines.emplace_back();
  lines.emplace_back("Long options:");
  for (const LongOption& option : kLongOptions) lines.emplace_back(option.usage);
  return lines;
}

std::vector<std::string> SwitchesOnLines(const RunConfig& config) {
  std::vector<std::string> lines;
  for (const Switch& row : kSwitches) {
    if (config.*row.field) lines.push_back(std::string("  +") + row.letter + " " + row.description);
  }
  return lines;
}

}  // namespace kestril
