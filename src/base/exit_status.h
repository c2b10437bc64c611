// What the process tells its caller when it ends.
#ifndef KESTRIL_BASE_EXIT_STATUS_H_
#define KESTRIL_BASE_EXIT_STATUS_H_

namespace kestril {

enum ExitStatus : int {
  // The run finished; also the usage screen and a directory without pages.
  kExitSuccess = 0,
  // A directory does not exist, or a file or the console could not be read or written.
  kExitFailure = 1,
  // A long option is unknown or lacks its value; nothing was read or written.
  kExitUsageError = 2,
  // The run finished, and --fail-on-ambiguous found words left undecided (with
  // --baseline, new ones).
  kExitAmbiguous = 3,
};

}  // namespace kestril

#endif  // KESTRIL_BASE_EXIT_STATUS_H_
