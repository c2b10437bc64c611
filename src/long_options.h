// The long options, "--name=value", that extend the command line. Without
// any of them a run is exactly what the short options and directories make it.
#ifndef KESTRIL_LONG_OPTIONS_H_
#define KESTRIL_LONG_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "status.h"

namespace kestril {

struct LongOptions {
  std::optional<std::string> report;  // --report=FILE: where the ambiguity report goes
  std::optional<std::string> ignore;  // --ignore=FILE: words never to link
  bool dry_run = false;               // --dry-run: read, resolve and report; write no page
};

// Reads every argument that starts with "--" and is longer than that ("--"
// alone is ignored, like every other option argument whose letter matches
// nothing); the last of a repeated option counts. An unknown name, a missing
// or empty value, or a value given to --dry-run is a usage error naming the
// argument.
Status ReadLongOptions(const std::vector<std::string>& arguments, LongOptions* options);

// The block the usage screen ends with: an empty line, "Long options:" and
// one line per long option.
std::vector<std::string> LongOptionUsageLines();

}  // namespace kestril

#endif  // KESTRIL_LONG_OPTIONS_H_
