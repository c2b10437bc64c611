// A file system that reads through another and writes nothing, for runs that
// only check what they would do.
#ifndef KESTRIL_OS_DRY_RUN_FILE_SYSTEM_H_
#define KESTRIL_OS_DRY_RUN_FILE_SYSTEM_H_

#include "os/file_system.h"

namespace kestril {

// Reads, lists, compares and tests directories through `base`; every write
// succeeds and changes nothing: pending files commit to nowhere, copies and
// created files go nowhere (a copy counts as written).
class DryRunFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override;
  Status CopyFile(const std::string& from, const std::string& to, bool* unchanged) override;
  Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;
};

}  // namespace kestril

#endif  // KESTRIL_OS_DRY_RUN_FILE_SYSTEM_H_
