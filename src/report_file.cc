/*
 * Probes whether a report can be made at a path, and writes a finished report there as HTML or
 * JSON by the path's ending.
 */
#include "report_file.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "report_html.h"

namespace kestril {

Status CheckReportPath(FileSystem& fs, const std::string& path) {
  if (fs.IsDirectory(path)) return Status::FromErrno("write", path, EISDIR);
  // A pending file that is never committed tells whether one can be made.
  std::unique_ptr<PendingFile> probe;
  return fs.WriteTemporary(path, "", std::nullopt, &probe);
}

Status WriteReport(FileSystem& fs, const std::string& path, const AmbiguityReport& report) {
  if (!IsHtmlReportPath(path)) return fs.ReplaceFile(path, ReportJson(report));
  std::error_code error;
  // With an error_code a failure does not throw; relative paths are then resolved against the
  // root.
  std::filesystem::path working_dir = std::filesystem::current_path(error);
  if (error) working_dir = std::filesystem::path("/");
  std::string dest_href = RelativeDirectoryHref(path, report.dest_dir, working_dir.string());
  return fs.ReplaceFile(path, ReportHtml(report, dest_href));
}

}  // namespace kestril
