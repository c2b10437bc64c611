// Words the user never wants linked, read from a file of one word a line.
#ifndef KESTRIL_LINKING_IGNORE_LIST_H_
#define KESTRIL_LINKING_IGNORE_LIST_H_

#include <string>
#include <string_view>
#include <unordered_set>

#include "base/status.h"
#include "os/file_system.h"

namespace kestril {

class IgnoreList {
 public:
  // Reads the words of `text` into the list: one a line (LF or CR LF),
  // surrounding ASCII white space (space, tab, CR, vertical tab, form feed) trimmed, blank lines
  // and lines starting with "#" skipped, a UTF-8 byte order mark at the start dropped. Text that is
  // not UTF-8 (a NUL byte included) is an error naming `path` and the line.
  static Status Parse(std::string_view text, const std::string& path, IgnoreList* list);

  // True when `word` (as written, without its trailing full stop) equals a
  // listed word the way page names compare: ASCII letters case-blind.
  bool Contains(std::string_view word) const;

 private:
  std::unordered_set<std::string> words_;  // in ASCII upper case
  size_t longest_ = 0;
};

// Reads and parses the ignore file at `path` (a pipe too) into `list`,
// adding to the words it holds.
Status ReadIgnoreList(FileSystem& fs, const std::string& path, IgnoreList* list);

}  // namespace kestril

#endif  // KESTRIL_LINKING_IGNORE_LIST_H_
