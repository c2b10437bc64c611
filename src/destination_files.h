// What a destination directory held when the run began.
#ifndef KESTRIL_DESTINATION_FILES_H_
#define KESTRIL_DESTINATION_FILES_H_

#include <string>
#include <vector>

#include "os/file_system.h"

namespace kestril {

// The names of the files in a destination directory, so that only the
// targets of pages that may be there already are compared with the page:
// a fresh destination is written without a look at any target.
class DestinationFiles {
 public:
  // Lists `dir` through `fs`. A directory that cannot be listed makes
  // every target one that may be there.
  static DestinationFiles List(FileSystem& fs, const std::string& dir);

  // False only when the listing held no file named `file_name` (letter case
  // aside where file names ignore it).
  bool MayHold(std::string file_name) const;

 private:
  bool listed_ = false;
  std::vector<std::string> names_;  // sorted; upper case where names ignore case
};

}  // namespace kestril

#endif  // KESTRIL_DESTINATION_FILES_H_
