// One run of kestril from the banner to the time report, and the one place
// that turns its outcome into an exit status.
#ifndef KESTRIL_RUN_H_
#define KESTRIL_RUN_H_

#include <chrono>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/leftovers.h"
#include "base/status.h"
#include "os/file_system.h"
#include "progress.h"

namespace kestril {

struct RunEnvironment {
  FileSystem* fs = nullptr;
  std::ostream* console = nullptr;
  std::string program_dir;       // the directory of the executable, ending with a separator
  unsigned threads = 1;          // threads the run may use: the cores of the machine, say
  Progress* progress = nullptr;  // a progress line on the terminal, if one is wanted
  // Takes what the run has done with, when given, instead of freeing it.
  Leftovers* leftovers = nullptr;
};

// Runs kestril with the command-line `arguments` (without the program path).
Status Run(const std::vector<std::string>& arguments, const RunEnvironment& env);

// The exit status of a run that ended with `status`; a failure is told in one
// line on `errors` unless the console has shown it already.
ExitStatus ExitStatusOf(const Status& status, std::ostream& errors);

// "S.mmm": whole seconds, a point, and the milliseconds as three digits.
std::string FormatElapsed(std::chrono::milliseconds elapsed);

// The first line of the debug log, with the date and time of `when` in the
// current locale's formats.
std::string DebugLogHeader(std::time_t when);

}  // namespace kestril

#endif  // KESTRIL_RUN_H_
