// One run of kestril from the banner to the time report, and the one place
// that turns its outcome into an exit status.
#ifndef KESTRIL_RUN_H_
#define KESTRIL_RUN_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "file_system.h"
#include "progress.h"
#include "status.h"

namespace kestril {

struct RunEnvironment {
  FileSystem* fs = nullptr;
  std::ostream* console = nullptr;
  std::string program_dir;  // the directory of the executable, ending with "/"
  unsigned threads = 1;
  Progress* progress = nullptr;  // a progress line on the terminal, if one is wanted
};

// Runs kestril with the command-line `arguments` (without the program path).
Status Run(const std::vector<std::string>& arguments, const RunEnvironment& env);

// 0 for success; otherwise 1, after writing one line about an input/output
// failure to `errors`.
int ExitStatus(const Status& status, std::ostream& errors);

// "S.mmm": whole seconds, a point, and the milliseconds as three digits.
std::string FormatElapsed(std::chrono::milliseconds elapsed);

// The first line of the debug log, with the date and time of `when` in the
// current locale's formats.
std::string DebugLogHeader(std::time_t when);

}  // namespace kestril

#endif  // KESTRIL_RUN_H_
