#include "report/report_file.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "base/ascii_case.h"
#include "base/escaping.h"
#include "os/platform.h"
#include "report/report_html.h"

namespace kestril {

Status CheckReportPath(FileSystem& fs, const std::string& path) {
  if (fs.IsDirectory(path)) return Status::FromErrno("write", path, EISDIR);
  // A pending file that is never committed tells whether one can be made.
  std::unique_ptr<PendingFile> probe;
  return fs.WriteTemporary(path, "", std::nullopt, &probe);
}

namespace {

// The start of an absolute path that names its drive ("C:"), or "".
std::string_view DriveOf(std::string_view path) {
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? path.substr(0, 2) : std::string_view();
}

// The href of the destination directory, ending with "/", seen from the
// report at `report_path`: worked out from where both really are (through
// links), relative where a relative path exists, else an absolute file: URL.
std::string DestinationHref(FileSystem& fs, const std::string& report_path,
                            const std::string& dest_dir) {
  std::string report = fs.Examine(report_path).place;
  std::string dest = fs.Examine(dest_dir).real_path;
  if (EqualFolded(DriveOf(report), DriveOf(dest))) {
    // Both are absolute: no working directory is needed.
    return RelativeDirectoryHref(report, dest + kPathSeparator, std::string());
  }
  std::string generic = dest;
  std::replace(generic.begin(), generic.end(), '\\', '/');
  std::string href = "file:///";
  AppendHrefEscaped(href, generic);
  if (href.back() != '/') href += '/';
  return href;
}

}  // namespace

// Each entry's list of pages grows with the set: only the JSON report shows
// it whole.
uint32_t PagesShownPerEntry(const std::optional<std::string>& path) {
  if (!path) return 0;
  return IsHtmlReportPath(*path) ? static_cast<uint32_t>(kHtmlListed) : AmbiguityReport::kEveryPage;
}

Status WriteReport(FileSystem& fs, const std::string& path, const AmbiguityReport& report,
                   unsigned threads) {
  std::unique_ptr<PendingFile> file;
  if (IsHtmlReportPath(path)) {
    std::string dest_href = DestinationHref(fs, path, report.dest_dir());
    RETURN_IF_ERROR(fs.WriteTemporaryInPieces(
        path, [&](WritableFile& out) { return WriteReportHtml(report, dest_href, out); }, &file));
  } else {
    RETURN_IF_ERROR(fs.WriteTemporaryInPieces(
        path, [&](WritableFile& out) { return report.WriteJson(out, threads); }, &file));
  }
  return file->Commit();
}

}  // namespace kestril
