/*
 * Takes a sorted snapshot of a directory's file names and answers lookups by binary search. Names
 * pass through NameKey both when stored and when sought, or the two would not compare.
 */
#include "destination_files.h"

#include <algorithm>
#include <utility>

#include "base/ascii_case.h"
#include "os/platform.h"

namespace kestril {

namespace {

std::string NameKey(std::string name) {
  if (kFileNamesIgnoreCase) return AsciiUpperCase(name);
  return name;
}

}  // namespace

DestinationFiles DestinationFiles::List(FileSystem& fs, const std::string& dir) {
  DestinationFiles files;
  std::vector<DirEntry> entries;
  files.listed_ = fs.ListDirectory(dir, &entries).ok();
  for (DirEntry& entry : entries) {
    if (!entry.is_directory) files.names_.push_back(NameKey(std::move(entry.name)));
  }
  std::sort(files.names_.begin(), files.names_.end());
  return files;
}

bool DestinationFiles::MayHold(std::string file_name) const {
  // Tested first, because an empty `names_` would otherwise read as an empty directory.
  if (!listed_) return true;
  return std::binary_search(names_.begin(), names_.end(), NameKey(std::move(file_name)));
}

}  // namespace kestril
