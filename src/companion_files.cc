#include "companion_files.h"

#include <unordered_set>
#include <vector>

#include "parallel.h"

namespace kestril {

const std::string_view kDefaultStyleSheet =
    "a {text-decoration: none}\r\n"
    "a:link{color:#2020A0}\r\n"
    "a:visited{color:#2020A0}\r\n"
    "a:hover{color:#2020A0}\r\n"
    "a:hover {color:#2020F0; text-decoration: underline}\r\n"
    ".SectionName {  font-weight: bold; color: #000000; font-family: Arial, Verdana, Helvetica, "
    "sans-serif; font-size: x-small}\r\n"
    ".Generated {  color: #000000; font-family: Arial, Verdana, Helvetica, sans-serif; font-size: "
    "x-small; font-style: normal; font-weight: normal}\r\n"
    ".IndexName { font-weight: normal; background-color: #CCCCCC; font-family: Arial, Verdana, "
    "Helvetica, sans-serif; font-size: x-small}\r\n"
    ".Normal {  font-family: Arial, Verdana, Helvetica, sans-serif; font-size: x-small; "
    "font-style: normal; font-weight: normal}\r\n"
    ".Footer { color: #000000; font-family: Arial, Verdana, Helvetica, sans-serif; font-size: "
    "xx-small; font-style: normal; font-weight: normal }";

void CopyOtherFiles(FileSystem& fs, const std::string& source_dir, const std::string& dest_dir,
                    const FileList& files, size_t page_count, unsigned threads) {
  std::vector<DirEntry> entries;
  if (!fs.ListDirectory(source_dir, &entries).ok()) return;
  // Only what was written as a page stays behind; a ".htm" file that did not
  // become a page is copied like any other file.
  std::unordered_set<std::string> pages;
  for (size_t i = 0; i < page_count; ++i) pages.insert(files[i] + std::string(kPageExtension));
  std::vector<const std::string*> to_copy;
  for (const DirEntry& entry : entries) {
    if (!entry.is_directory && !pages.count(entry.name)) to_copy.push_back(&entry.name);
  }
  ForEachIndex(to_copy.size(), threads, [&](size_t i, unsigned) {
    fs.CopyFile(source_dir + *to_copy[i], dest_dir + *to_copy[i]);
  });
}

Status WriteDefaultStyleSheet(FileSystem& fs, const std::string& dest_dir) {
  return fs.ReplaceFile(dest_dir + std::string(kStyleSheetName), kDefaultStyleSheet);
}

}  // namespace kestril
