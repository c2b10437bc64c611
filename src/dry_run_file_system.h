// A file system that reads through another and writes nothing, for runs that
// only check what they would do.
#ifndef KESTRIL_DRY_RUN_FILE_SYSTEM_H_
#define KESTRIL_DRY_RUN_FILE_SYSTEM_H_

#include "file_system.h"

namespace kestril {

// Reads, lists and tests directories through `base`; every write succeeds
// and changes nothing: pending files commit to nowhere, copies and created
// files go nowhere.
class DryRunFileSystem : public FileSystem {
 public:
  explicit DryRunFileSystem(FileSystem& base) : base_(base) {}

  bool IsDirectory(const std::string& path) override { return base_.IsDirectory(path); }
  Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override {
    return base_.ListDirectory(dir, entries);
  }
  Status ReadFile(const std::string& path, std::string* contents,
                  Permissions* permissions) override {
    return base_.ReadFile(path, contents, permissions);
  }
  void ReadFiles(std::span<FileToRead> files) override { base_.ReadFiles(files); }
  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;

 private:
  FileSystem& base_;
};

}  // namespace kestril

#endif  // KESTRIL_DRY_RUN_FILE_SYSTEM_H_
