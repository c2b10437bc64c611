// A file system in memory, for tests and fuzzing, that fails on demand.
#ifndef KESTRIL_MEMORY_FILE_SYSTEM_H_
#define KESTRIL_MEMORY_FILE_SYSTEM_H_

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/file_system.h"
#include "os/platform.h"

namespace kestril::testing {

// A file whose bytes go to `text`, for what writes to one file (a report).
class StringFile : public WritableFile {
 public:
  Status Append(std::string_view data) override {
    text += data;
    return Status::Ok();
  }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }
  std::string text;
};

// Files and directories in memory. Paths are plain strings; a directory is
// any path registered with AddDirectory (ending with "/"). As on Windows,
// the system's separator in a path given to an operation means "/".
class MemoryFileSystem : public FileSystem {
 public:
  // Safe to use from several threads at once, as the page phases do.
  void AddDirectory(const std::string& dir) { directories_.insert(dir); }
  void AddFile(const std::string& path, const std::string& contents) { files_[path] = contents; }
  void RemoveFile(const std::string& path) { files_.erase(path); }
  // Every operation on `path` fails with this errno from now on.
  void FailOn(const std::string& path, int error_number) { failures_[path] = error_number; }
  // Only writing `path` fails with this errno from now on.
  void FailWritesTo(const std::string& path, int error_number) {
    write_failures_[path] = error_number;
  }
  // Writing fails nowhere from now on.
  void ClearWriteFailures() { write_failures_.clear(); }
  // The paths written (WriteTemporary committed, CopyFile, CreateFile) so far.
  std::vector<std::string> written() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return written_;
  }

  const std::map<std::string, std::string>& files() const { return files_; }
  bool HasFile(const std::string& path) const { return files_.count(path) > 0; }
  const std::string& File(const std::string& path) const { return files_.at(path); }

  bool IsDirectory(const std::string& path) override {
    return directories_.count(Slashed(path)) > 0;
  }
  Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override;
  Status ReadFile(const std::string& path, std::string* contents,
                  Permissions* permissions) override;
  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override;
  // Files in memory have no permissions: every file is compared as holding
  // the bits a written page gets from a read one (0644).
  void FindUnchanged(std::span<FileToWrite> files) override;
  Status CopyFile(const std::string& from, const std::string& to, bool* unchanged) override;
  Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  // No links: a path is where it stands, and leads nowhere else.
  PathFacts Examine(const std::string& path) override;

 private:
  class MemoryPendingFile;

  // `path` with the system's separator written as "/".
  static std::string Slashed(std::string path);

  Status Check(const std::string& path) const;

  std::set<std::string> directories_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> failures_;
  std::map<std::string, int> write_failures_;
  std::vector<std::string> written_;
  int temp_counter_ = 0;
  mutable std::recursive_mutex mutex_;
};

}  // namespace kestril::testing

#endif  // KESTRIL_MEMORY_FILE_SYSTEM_H_
