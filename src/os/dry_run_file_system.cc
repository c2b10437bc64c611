/*
 * Overrides three write operations with bodies that report success without using their paths or
 * contents; ReplaceFile ends up here too, through WriteTemporary.
 */
#include "os/dry_run_file_system.h"

namespace kestril {

namespace {

// Implements both interfaces, so WriteTemporary and CreateFile can hand out the same type. It
// holds no state, so destroying it uncommitted needs no cleanup.
class NowhereFile : public PendingFile, public WritableFile {
 public:
  Status Commit() override { return Status::Ok(); }
  Status Append(std::string_view) override { return Status::Ok(); }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }
};

}  // namespace

Status DryRunFileSystem::WriteTemporary(const std::string&, std::string_view,
                                        std::optional<Permissions>,
                                        std::unique_ptr<PendingFile>* file) {
  *file = std::make_unique<NowhereFile>();
  return Status::Ok();
}

Status DryRunFileSystem::CopyFile(const std::string&, const std::string&, bool* unchanged) {
  // The two files are not compared, so this is false even for identical ones.
  if (unchanged) *unchanged = false;
  return Status::Ok();
}

Status DryRunFileSystem::CreateFile(const std::string&, std::unique_ptr<WritableFile>* file) {
  *file = std::make_unique<NowhereFile>();
  return Status::Ok();
}

}  // namespace kestril
