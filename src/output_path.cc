#include "output_path.h"

#include <cerrno>

#include "base/ascii_case.h"
#include "companion_files.h"
#include "os/platform.h"
#include "pages/page_names.h"

namespace kestril {

namespace {

// `path` without the separators it ends with (the root keeps its own).
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  if (path.size() == 2 && path[1] == ':') path.push_back(kPathSeparator);  // "C:" is "C:\"
  return path;
}

// Whether two resolved paths name the same place, as the system compares names.
bool SamePlace(const std::string& a, const std::string& b) {
  std::string x = WithoutTrailingSeparators(a), y = WithoutTrailingSeparators(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char c = x[i], d = y[i];
    if (IsPathSeparator(c) && IsPathSeparator(d)) continue;
    if (kFileNamesIgnoreCase ? AsciiFold(c) != AsciiFold(d) : c != d) return false;
  }
  return true;
}

// The directory and the name of a resolved path.
std::pair<std::string, std::string> Split(const std::string& path) {
  size_t last = path.size();
  while (last > 0 && !IsPathSeparator(path[last - 1])) --last;
  return {path.substr(0, last), path.substr(last)};
}

bool SameName(const std::string& a, std::string_view b) {
  return kFileNamesIgnoreCase ? EqualFolded(a, b) : a == b;
}

Status Refuse(const std::string& path, const std::string& reason) {
  return Status::IoError("cannot write '" + path + "': " + reason);
}

// Why the file at the resolved `place` belongs to the run's pages and their
// companions, or "" when it does not.
std::string PageOrCompanion(FileSystem& fs, const std::string& place, const RunFiles& files,
                            const std::string& source, const std::string& dest) {
  auto [dir, name] = Split(place);
  if (name.empty()) return "";
  for (const std::string* which : {&source, &dest}) {
    if (!SamePlace(dir, *which)) continue;
    const char* of =
        which == &source ? " of the source directory" : " of the destination directory";
    if (IsPageFileName({name, false})) return std::string("it is a page") + of;
    if (SameName(name, kStyleSheetName)) return std::string("it is the style sheet") + of;
    FileKind in_source =
        files.copies_other_files ? fs.Examine(files.source_dir + name).kind : FileKind::kNone;
    if (in_source != FileKind::kNone && in_source != FileKind::kDirectory) {
      return which == &source ? "it is a file the run copies from the source directory"
                              : "it is where the run copies a file of the source directory";
    }
  }
  return "";
}

}  // namespace

Status CheckOutputPath(FileSystem& fs, const std::string& path, const RunFiles& files) {
  PathFacts facts = fs.Examine(path);
  if (facts.target_kind == FileKind::kDirectory || IsPathSeparator(path.back())) {
    return Status::FromErrno("write", path, EISDIR);
  }
  bool other = facts.kind == FileKind::kOther || facts.target_kind == FileKind::kOther;
  // A link into the process table (/dev/stdout) stands for a stream, not a file.
  if (facts.link_text.rfind("/proc/", 0) == 0) other = true;
  if (other) return Refuse(path, "not a regular file");
  std::string source = fs.Examine(files.source_dir).real_path;
  std::string dest = fs.Examine(files.dest_dir).real_path;
  for (const std::string* place : {&facts.place, &facts.real_path}) {
    std::string reason = PageOrCompanion(fs, *place, files, source, dest);
    if (!reason.empty()) return Refuse(path, reason);
    for (const RunFile& file : files.others) {
      PathFacts other_facts = fs.Examine(file.path);
      if (SamePlace(*place, other_facts.real_path) || SamePlace(*place, other_facts.place)) {
        return Refuse(path, "it is " + file.role);
      }
    }
  }
  return Status::Ok();
}

}  // namespace kestril
