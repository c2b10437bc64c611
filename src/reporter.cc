/*
 * Writes lines to the console, the debug log or both, and returns a failed write as a Status.
 * Logging and closing succeed as no-ops while no log is open.
 */
#include "reporter.h"

#include <cerrno>
#include <cstring>

#include "one_line.h"

namespace kestril {

Status Reporter::Console(std::string_view line) {
  // Declared outside the if because line may be left viewing this string until the write is done.
  std::string escaped;
  if (HasControlCharacters(line)) line = escaped = OneLine(line);
  auto write = [&] {
    // Cleared so that an older error is not named as the reason; a stream can also fail without
    // setting errno.
    errno = 0;
    console_ << line << '\n' << std::flush;
  };
  if (progress_) {
    progress_->Interrupt(write);
  } else {
    write();
  }
  if (console_) return Status::Ok();
  const char* reason = errno != 0 ? std::strerror(errno) : "write error";
  return Status::IoError(std::string("cannot write to standard output: ") + reason);
}

Status Reporter::OpenDebugLog(FileSystem& fs, const std::string& path, std::string_view header) {
  RETURN_IF_ERROR(fs.CreateFile(path, &debug_log_));
  return Log(header);
}

Status Reporter::Report(std::string_view line) {
  activity_.assign(line);
  RETURN_IF_ERROR(Log(line));
  if (debug_log_) RETURN_IF_ERROR(debug_log_->Flush());
  return Console(line);
}

Status Reporter::Log(std::string_view line) {
  if (!debug_log_) return Status::Ok();
  std::string escaped;
  if (HasControlCharacters(line)) line = escaped = OneLine(line);
  RETURN_IF_ERROR(debug_log_->Append(line));
  return debug_log_->Append("\r\n");
}

Status Reporter::CloseDebugLog() {
  if (!debug_log_) return Status::Ok();
  Status status = debug_log_->Close();
  // Dropped even when Close fails, so later Log calls do nothing.
  debug_log_.reset();
  return status;
}

}  // namespace kestril
