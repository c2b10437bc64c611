// The files a destination gets besides the pages.
#ifndef KESTRIL_COMPANION_FILES_H_
#define KESTRIL_COMPANION_FILES_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "os/file_system.h"
#include "pages/page_names.h"

namespace kestril {

// The name and text of the default style sheet (no line end after the last line).
inline constexpr std::string_view kStyleSheetName = "SorwenPages.css";
extern const std::string_view kDefaultStyleSheet;

// The names of the files among `entries` that no FileList entry came from
// (`sources` as ListPageFiles gives it), such as a ".htm" file whose name
// differs from a listed one only in letter case. Directories are left out.
std::vector<std::string> UnlistedFileNames(const std::vector<DirEntry>& entries,
                                           const std::vector<size_t>& sources);

// What a destination gets as copies: the `unlisted` files and the page files
// of the FileList entries from `page_count` on, which did not become pages.
std::vector<std::string> OtherFileNames(std::vector<std::string> unlisted, const FileList& files,
                                        size_t page_count);

// Copies each of `names` from `source_dir` to `dest_dir`, over files of the
// same name; a file there that holds the copy already is left as it is.
// Failed copies are skipped silently. Returns how many were left as they were.
size_t CopyOtherFiles(FileSystem& fs, const std::string& source_dir, const std::string& dest_dir,
                      const std::vector<std::string>& names, unsigned threads);

// Writes the default style sheet into `dest_dir`, replacing any file there
// unless it holds the style sheet already; `*unchanged` (unless null) tells which.
Status WriteDefaultStyleSheet(FileSystem& fs, const std::string& dest_dir, bool* unchanged);

}  // namespace kestril

#endif  // KESTRIL_COMPANION_FILES_H_
