#include "reporter.h"

namespace kestril {

void Reporter::Console(std::string_view line) {
  auto write = [&] { console_ << line << '\n' << std::flush; };
  if (progress_) {
    progress_->Interrupt(write);
  } else {
    write();
  }
}

Status Reporter::OpenDebugLog(FileSystem& fs, const std::string& path, std::string_view header) {
  Status status = fs.CreateFile(path, &debug_log_);
  return status.ok() ? Log(header) : status;
}

Status Reporter::Report(std::string_view line) {
  Console(line);
  return Log(line);
}

Status Reporter::Log(std::string_view line) {
  if (!debug_log_) return Status::Ok();
  Status status = debug_log_->Append(line);
  return status.ok() ? debug_log_->Append("\r\n") : status;
}

Status Reporter::CloseDebugLog() {
  if (!debug_log_) return Status::Ok();
  Status status = debug_log_->Close();
  debug_log_.reset();
  return status;
}

}  // namespace kestril
