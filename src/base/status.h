// The outcome of an operation that can fail, carried as a value to the one
// place (the run) that turns it into the exit status.
#ifndef KESTRIL_BASE_STATUS_H_
#define KESTRIL_BASE_STATUS_H_

#include <string>
#include <utility>

namespace kestril {

class [[nodiscard]] Status {
 public:
  enum class Code { kOk, kIoError, kInvalidDirectory, kUsageError, kAmbiguous };

  Status() = default;
  static Status Ok() { return Status(); }
  // An input/output failure; `message` names the file and the system's reason.
  static Status IoError(std::string message) { return Status(Code::kIoError, std::move(message)); }
  // A directory argument that names no directory (already reported on the console).
  static Status InvalidDirectory() { return Status(Code::kInvalidDirectory, ""); }
  // A command line that cannot be run; `message` names the argument at fault.
  static Status UsageError(std::string message) {
    return Status(Code::kUsageError, std::move(message));
  }
  // A run that completed but left words undecided that --fail-on-ambiguous
  // fails on; `message` counts them.
  static Status Ambiguous(std::string message) {
    return Status(Code::kAmbiguous, std::move(message));
  }
  // An I/O error for `path` with the reason of the system error number `error_number`.
  static Status FromErrno(const std::string& action, const std::string& path, int error_number);

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

// Returns a failed Status of `expression` from the enclosing function.
#define RETURN_IF_ERROR(expression)           \
  do {                                        \
    ::kestril::Status status_ = (expression); \
    if (!status_.ok()) return status_;        \
  } while (false)

}  // namespace kestril

#endif  // KESTRIL_BASE_STATUS_H_
