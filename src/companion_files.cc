/*
 * Works out which source files are to be copied beside the pages, copies them, and writes the
 * style sheet. UnlistedFileNames picks the files that gave no FileList entry, OtherFileNames adds
 * the entries that did not become pages, and CopyOtherFiles takes such a list of names. Directory
 * strings are joined to names as they stand, so they must already end with a separator.
 */
#include "companion_files.h"

#include <atomic>
#include <vector>

#include "base/parallel.h"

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

std::vector<std::string> UnlistedFileNames(const std::vector<DirEntry>& entries,
                                           const std::vector<size_t>& sources) {
  std::vector<bool> listed(entries.size());
  // `sources` holds positions in `entries`, so each must be below its size. Going by position and
  // not by name keeps "p_a.htm" apart from "P_A.htm".
  for (size_t source : sources) listed[source] = true;
  std::vector<std::string> names;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].is_directory && !listed[i]) names.push_back(entries[i].name);
  }
  return names;
}

std::vector<std::string> OtherFileNames(std::vector<std::string> unlisted, const FileList& files,
                                        size_t page_count) {
  // With "P", "P_A", "Q" and a count of 2, "Q.htm" is added; a count equal to or above the list's
  // size adds nothing.
  for (size_t i = page_count; i < files.size(); ++i) {
    unlisted.push_back(files[i] + std::string(kPageExtension));
  }
  return unlisted;
}

size_t CopyOtherFiles(FileSystem& fs, const std::string& source_dir, const std::string& dest_dir,
                      const std::vector<std::string>& names, unsigned threads) {
  // Atomic because the lambda may run on several threads at once; `unchanged` is local to each
  // call.
  std::atomic<size_t> unchanged_count{0};
  ForEachIndex(names.size(), threads, [&](size_t i, unsigned) {
    bool unchanged = false;
    if (fs.CopyFile(source_dir + names[i], dest_dir + names[i], &unchanged).ok() && unchanged)
      unchanged_count.fetch_add(1, std::memory_order_relaxed);
  });
  return unchanged_count.load();
}

Status WriteDefaultStyleSheet(FileSystem& fs, const std::string& dest_dir, bool* unchanged) {
  return fs.ReplaceFileIfChanged(dest_dir + std::string(kStyleSheetName), kDefaultStyleSheet,
                                 std::nullopt, unchanged);
}

}  // namespace kestril
