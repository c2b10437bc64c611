/*
 * A failed write returns before Commit is reached, and the pending file is destroyed on return in
 * either case.
 */
#include "file_system.h"

namespace kestril {

Status FileSystem::ReplaceFile(const std::string& target, std::string_view contents,
                               std::optional<Permissions> permissions) {
  std::unique_ptr<PendingFile> file;
  Status status = WriteTemporary(target, contents, permissions, &file);
  return status.ok() ? file->Commit() : status;
}

}  // namespace kestril
