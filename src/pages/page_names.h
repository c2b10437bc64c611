// Page file names: which files are pages, their order, and what a name says
// about the page's level, own name and children.
#ifndef KESTRIL_PAGES_PAGE_NAMES_H_
#define KESTRIL_PAGES_PAGE_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_case.h"
#include "os/file_system.h"

namespace kestril {

// Page file names without their ".htm", in FileList order, without case duplicates.
using FileList = std::vector<std::string>;

// The extension of page files; only names ending in exactly this are pages
// (in any letter case where file names ignore case). Pages are written with it.
inline constexpr std::string_view kPageExtension = ".htm";

// True for a file (not a directory) whose name ends in ".htm" (any case
// where file names ignore case, never ".html").
bool IsPageFileName(const DirEntry& entry);

// The sorted page list of a directory listing. FileList order compares bytes
// after folding a-z to upper case, with "_" before every other byte and a
// proper prefix first; of names that differ only in letter case, the
// byte-smallest is kept. With `sources`, the index in `entries` of each
// FileList entry's file goes there. A long list is sorted on two threads
// when `threads` is two or more.
FileList ListPageFiles(const std::vector<DirEntry>& entries, std::vector<size_t>* sources = nullptr,
                       unsigned threads = 1);

// 1 for a name without "_", plus one per "_", at most 4.
int NameLevel(std::string_view name);

// The segment that names the page at `level` (-1: the name's own level), a
// view of `name`. A level-4 segment keeps the underscores of everything
// after the third.
std::string_view NamePart(std::string_view name, int level = -1);

// True when FileList entry i + 1 contains entry i + "_" anywhere in it.
bool HasChildPages(const FileList& files, size_t i);

// True when `file_name` contains `container_file_name` + "_" anywhere in it.
bool IsChildName(std::string_view container_file_name, std::string_view file_name);

}  // namespace kestril

#endif  // KESTRIL_PAGES_PAGE_NAMES_H_
