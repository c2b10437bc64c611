// Console progress lines and the optional debug log.
#ifndef KESTRIL_REPORTER_H_
#define KESTRIL_REPORTER_H_

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "file_system.h"
#include "progress.h"
#include "status.h"

namespace kestril {

class Reporter {
 public:
  // `progress`, when given, is a progress line on the same terminal that
  // console lines must not run into.
  explicit Reporter(std::ostream& console, Progress* progress = nullptr)
      : console_(console), progress_(progress) {}

  // A line on the console only (banner, usage screen, directory messages).
  void Console(std::string_view line);

  // Creates or truncates the debug log at `path`; its first line is `header`.
  Status OpenDebugLog(FileSystem& fs, const std::string& path, std::string_view header);

  // A progress line: on the console and, while the debug log is open, in it.
  Status Report(std::string_view line);

  // A line in the debug log only; nothing when it is not open.
  Status Log(std::string_view line);

  bool logging() const { return debug_log_ != nullptr; }

  // Closes the debug log in order, if it is open.
  Status CloseDebugLog();

  // Pushes console text out, before an error report goes to standard error.
  void FlushConsole() { console_.flush(); }

 private:
  std::ostream& console_;
  Progress* progress_;
  std::unique_ptr<WritableFile> debug_log_;
};

}  // namespace kestril

#endif  // KESTRIL_REPORTER_H_
