// The command line, read once into the configuration of a run: the source and
// destination directories, four on/off switches and the long options.
#ifndef KESTRIL_COMMAND_LINE_H_
#define KESTRIL_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace kestril {

// Everything a run is asked to do. A new option is a field here and a row in
// the reader's tables (command_line.cc), which also make the usage screen.
struct RunConfig {
  std::string source_dir;  // ends with a separator; empty when no directory was given
  std::string dest_dir;    // ends with a separator; the source directory when only one was given

  // The switches, "+X" on and "-X" off.
  bool debug_log = false;           // D: a trace of the run in debug.log
  bool uncertain_links = false;     // L: a tie links to its first candidate
  bool copy_other_files = true;     // C: the source's other files go to a separate destination
  bool create_style_sheet = false;  // S: the default style sheet is written

  // The long options, "--name" or "--name=value".
  std::optional<std::string> report;          // --report=FILE: where the ambiguity report goes
  std::vector<std::string> ignore;            // --ignore=FILE, each given: words never to link
  bool dry_run = false;                       // --dry-run: read, resolve and report; write no page
  std::optional<std::string> baseline;        // --baseline=REPORT: ties known from an earlier run
  bool fail_on_ambiguous = false;             // --fail-on-ambiguous: exit 3 on (new) ties
  std::optional<std::string> debug_log_file;  // --debug-log=FILE: the debug log there (+D)
  std::optional<std::string> inventory;       // --inventory=FILE: the inventory of the pages
  // --external=INVENTORY[=LOCATION], each given as written: other sets to link to, the
  // preferred first (see ExternalSetArgument)
  std::vector<std::string> external;
  bool help = false;     // --help: the usage screen, and nothing else
  bool version = false;  // --version: the banner, and nothing else

  // Threads the run may use; with one, it starts no thread of its own.
  unsigned threads = 1;
};

// Reads the arguments that follow the program path into `config`, which
// holds the defaults (and the thread count) beforehand. "+X"/"-X" switch
// option X (any case) on or off, unknown letters and a lone "+", "-" or "--"
// changing nothing; "--name[=value]" is a long option, the last of a repeated
// one counting (--ignore gathers every one); --debug-log switches D on;
// other arguments are directories, the last one after the first being the
// destination. An unknown long option, a missing or empty
// value, or a value given to a switch-like long option is a usage error
// naming the first such argument; the rest is still read, so that the usage
// screen shows every switch as given.
Status ReadCommandLine(const std::vector<std::string>& arguments, RunConfig* config);

// The inventory file and the location of its set in the value of an
// --external option: split at the first "=", the location being the
// directory of the inventory as written when there is none.
struct ExternalSetArgument {
  std::string inventory;
  std::string location;
};
ExternalSetArgument SplitExternalSetArgument(const std::string& value);

// Appends the path separator unless `dir` already ends with one.
std::string WithTrailingSeparator(std::string dir);

// The usage screen, one line per entry, showing the switches' values in
// `config` as their defaults, and ending with the long options.
std::vector<std::string> UsageLines(const RunConfig& config);

// One line per switch that is on in `config`, "  +X description", in the
// usage screen's order.
std::vector<std::string> SwitchesOnLines(const RunConfig& config);

}  // namespace kestril

#endif  // KESTRIL_COMMAND_LINE_H_
