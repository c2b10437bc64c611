// Console progress lines and the optional debug log.
#ifndef KESTRIL_REPORTER_H_
#define KESTRIL_REPORTER_H_

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "base/status.h"
#include "os/file_system.h"
#include "progress.h"

namespace kestril {

class Reporter {
 public:
  // `progress`, when given, is a progress line on the same terminal that
  // console lines must not run into.
  explicit Reporter(std::ostream& console, Progress* progress = nullptr)
      : console_(console), progress_(progress) {}

  // A line on the console only (banner, usage screen, directory messages). A
  // console that cannot be written, such as a full device, is an output
  // failure like any other. Control characters in a line (of a path or a
  // name) are written out, here and in the debug log, so a line stays one.
  Status Console(std::string_view line);

  // Creates or truncates the debug log at `path`; its first line is `header`.
  Status OpenDebugLog(FileSystem& fs, const std::string& path, std::string_view header);

  // A progress line: in the debug log while it is open, and on the console.
  // The log is written out before the console line, so a log that cannot be
  // written stops the run before the next phase is announced. The line is
  // also what the run is doing now (see activity()).
  Status Report(std::string_view line);

  // What the run is doing, for a message that ends it unexpectedly: the last
  // progress line, or what was set since.
  const std::string& activity() const { return activity_; }
  void SetActivity(std::string activity) { activity_ = std::move(activity); }

  // A line in the debug log only; nothing when it is not open.
  Status Log(std::string_view line);

  bool logging() const { return debug_log_ != nullptr; }

  // Closes the debug log in order, if it is open.
  Status CloseDebugLog();

 private:
  std::ostream& console_;
  Progress* progress_;
  std::unique_ptr<WritableFile> debug_log_;
  std::string activity_;
};

}  // namespace kestril

#endif  // KESTRIL_REPORTER_H_
