// The one rule for every file kestril writes that the user names (the
// report, the debug log): checked before anything is written.
#ifndef KESTRIL_OUTPUT_PATH_H_
#define KESTRIL_OUTPUT_PATH_H_

#include <string>
#include <vector>

#include "base/status.h"
#include "os/file_system.h"

namespace kestril {

// A file of the run that a named output must never replace.
struct RunFile {
  std::string role;  // as a message names it: "the ignore list", "the report"
  std::string path;
};

// What a run reads and writes, as the rule needs it.
struct RunFiles {
  std::string source_dir;           // ends with a separator
  std::string dest_dir;             // ends with a separator
  bool copies_other_files = false;  // the source's other files go to a separate destination
  std::vector<RunFile> others;      // the inputs, and the other named outputs
};

// Fails with one line naming `path` when kestril must not write a file
// there: `path` is, or leads through links to, a directory, anything but a
// regular file (a device, a pipe, a socket), a page or the style sheet of
// the source or the destination directory, a file the run copies to the
// destination or its copy there, or one of `files.others`. A link at `path`
// to a regular file elsewhere passes: writing replaces the link.
Status CheckOutputPath(FileSystem& fs, const std::string& path, const RunFiles& files);

}  // namespace kestril

#endif  // KESTRIL_OUTPUT_PATH_H_
