// The FileSystem operations that every system does alike, through the
// standard library: what stands at a path, and reading an input whole.
#include <filesystem>
#include <system_error>

#include "base/utf8_path.h"
#include "os/file_system.h"

namespace kestril {

namespace {

namespace stdfs = std::filesystem;

FileKind KindOf(const stdfs::file_status& status) {
  switch (status.type()) {
    case stdfs::file_type::not_found:
    case stdfs::file_type::none:
      return FileKind::kNone;
    case stdfs::file_type::regular:
      return FileKind::kRegular;
    case stdfs::file_type::directory:
      return FileKind::kDirectory;
    case stdfs::file_type::symlink:
      return FileKind::kLink;
    default:
      return FileKind::kOther;
  }
}

// `path` made absolute, with the links of the part that exists resolved.
stdfs::path Resolved(const stdfs::path& path) {
  std::error_code error;
  stdfs::path absolute = stdfs::absolute(path, error);
  if (error) return path.lexically_normal();
  stdfs::path resolved = stdfs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

}  // namespace

Status FileSystem::ReadInput(const std::string& path, std::string* contents) {
  return ReadFile(path, contents, nullptr);
}

PathFacts FileSystem::Examine(const std::string& path) {
  PathFacts facts;
  stdfs::path given = PathFromUtf8(path);
  std::error_code error;
  facts.kind = KindOf(stdfs::symlink_status(given, error));
  facts.target_kind = KindOf(stdfs::status(given, error));
  if (facts.target_kind == FileKind::kLink) facts.target_kind = FileKind::kOther;
  if (facts.kind == FileKind::kLink) facts.link_text = Utf8Of(stdfs::read_symlink(given, error));
  stdfs::path name = given.filename();
  if (name.empty() || name == "." || name == "..") {
    facts.place = Utf8Of(Resolved(given));
  } else {
    stdfs::path parent = given.parent_path();
    facts.place = Utf8Of(Resolved(parent.empty() ? stdfs::path(".") : parent) / name);
  }
  facts.real_path = Utf8Of(Resolved(given));
  return facts;
}

}  // namespace kestril
