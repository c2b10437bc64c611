// The files a destination gets besides the pages.
#ifndef KESTRIL_COMPANION_FILES_H_
#define KESTRIL_COMPANION_FILES_H_

#include <string>
#include <string_view>

#include "file_system.h"
#include "page_names.h"
#include "status.h"

namespace kestril {

// The name and text of the default style sheet (no line end after the last line).
inline constexpr std::string_view kStyleSheetName = "SorwenPages.css";
extern const std::string_view kDefaultStyleSheet;

// Copies every file of `source_dir` (subdirectories are not entered) that is
// not one of the first `page_count` FileList entries' page files to
// `dest_dir`, over files of the same name. Failed copies are skipped silently.
void CopyOtherFiles(FileSystem& fs, const std::string& source_dir, const std::string& dest_dir,
                    const FileList& files, size_t page_count, unsigned threads);

// Writes the default style sheet into `dest_dir`, replacing any file there.
Status WriteDefaultStyleSheet(FileSystem& fs, const std::string& dest_dir);

}  // namespace kestril

#endif  // KESTRIL_COMPANION_FILES_H_
