// Every access kestril makes to the file system goes through FileSystem, so
// that tests can run against an in-memory directory and inject failures.
// Each system's own file system hides behind NewRealFileSystem.
#ifndef KESTRIL_OS_FILE_SYSTEM_H_
#define KESTRIL_OS_FILE_SYSTEM_H_

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace kestril {

// The permission bits of a file: read, write and execute for owner, group and
// others (mode & 0777), never setuid, setgid or sticky.
using Permissions = unsigned;

struct DirEntry {
  std::string name;
  bool is_directory = false;
};

// One file of a batch that FileSystem::ReadFiles reads: its path, and what
// ReadFile gives for it.
struct FileToRead {
  std::string path;
  std::string contents;
  Permissions permissions = 0;
  Status status;
};

// One file of a batch that FileSystem::FindUnchanged looks at: where a file
// would be written, what it would hold and the permissions it would get (as
// WriteTemporary takes them), and whether it already does.
struct FileToWrite {
  std::string path;
  std::string_view contents;
  std::optional<Permissions> permissions;
  bool unchanged = false;
};

// What stands at a path, as the checks of the files a user names see it.
enum class FileKind { kNone, kRegular, kDirectory, kLink, kOther };

struct PathFacts {
  FileKind kind = FileKind::kNone;         // the entry at the path itself
  FileKind target_kind = FileKind::kNone;  // with links followed (never kLink)
  std::string link_text;                   // what a link at the path says
  // Absolute paths in UTF-8, with every link that exists resolved and "."
  // and ".." taken out: where the entry itself stands (only its directory
  // resolved), and where following it leads.
  std::string place;
  std::string real_path;
};

// A file opened for writing from its start, such as the debug log.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(std::string_view data) = 0;
  // Writes out whatever is buffered, so that a failure shows now.
  virtual Status Flush() = 0;
  // Writes out whatever is buffered; a failure here is a failed write.
  virtual Status Close() = 0;
};

// A WritableFile that gathers what is appended and writes it out in large
// pieces; each system's files supply the writing.
class BufferedFile : public WritableFile {
 public:
  Status Append(std::string_view data) override;
  Status Flush() override;

 protected:
  // Writes all of `data` to the file; a failure names the file and the reason.
  virtual Status WriteOut(std::string_view data) = 0;

 private:
  static constexpr size_t kFlushSize = size_t{64} * 1024;

  std::string buffer_;
};

// A file written in full but not yet in place. Destroying it uncommitted
// discards it and leaves nothing behind.
class PendingFile {
 public:
  virtual ~PendingFile() = default;
  // Puts the file at its target as a whole: whatever stood there (a file, a
  // link) is replaced, and a link's target is never written.
  virtual Status Commit() = 0;
  // Puts the file at its target now, ahead of its turn, but only where
  // nothing stands there: unlike a replacement, that can be taken back
  // (Withdraw). True when it did, and Commit then has nothing left to do;
  // false leaves the file pending, as it is where a system cannot tell.
  virtual bool PlaceIfVacant() { return false; }
  // Takes back what PlaceIfVacant put at the target, unless another file
  // stands there by now; does nothing for a file it did not place.
  virtual void Withdraw() {}
};

// A FileSystem is called from many threads at once (the page phases read and
// write pages on every worker thread): every implementation is safe for that.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when `path` names an existing directory (a link to one counts).
  virtual bool IsDirectory(const std::string& path) = 0;

  // The entries of directory `dir`, without "." and "..", in no particular order.
  virtual Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) = 0;

  // Reads the whole file at `path` into `contents`, and its permission bits
  // into `permissions` unless that is null.
  virtual Status ReadFile(const std::string& path, std::string* contents,
                          Permissions* permissions) = 0;

  // Reads all that the file or pipe at `path` gives (a named pipe, a
  // terminal, /dev/stdin), for the inputs a user names; never a directory.
  // By default, as ReadFile.
  virtual Status ReadInput(const std::string& path, std::string* contents);

  // What stands at `path` and where it leads; a path that does not exist (or
  // whose directory does not) is resolved as far as it exists. By default,
  // through the standard library's file system functions.
  virtual PathFacts Examine(const std::string& path);

  // Reads each of `files` as ReadFile does. A system that can read a batch
  // of files in fewer calls than one by one does so.
  virtual void ReadFiles(std::span<FileToRead> files);

  // Sets `unchanged` for each of `files` whose path names a regular file (a
  // link there is not followed) that holds exactly `contents` and has exactly
  // the permission bits that WriteTemporary would give it; clears it for every
  // other. The length is compared before any byte is read, and a system that
  // reads batches in fewer calls reads these so too. Never fails: a file that
  // cannot be read is not unchanged.
  virtual void FindUnchanged(std::span<FileToWrite> files) = 0;

  // Writes `contents` to a new file in the directory of `target` that takes
  // the target's place when `file` is committed; nothing appears at `target`
  // before that. The file gets exactly `permissions`, or without them the
  // bits a new file gets. Nothing is left behind when this fails.
  virtual Status WriteTemporary(const std::string& target, std::string_view contents,
                                std::optional<Permissions> permissions,
                                std::unique_ptr<PendingFile>* file) = 0;

  // As WriteTemporary, with contents that `produce` appends to the file it is
  // given, piece by piece, so that they are never held whole; a failure that
  // `produce` returns is the result. By default the pieces are gathered and
  // written at once.
  virtual Status WriteTemporaryInPieces(const std::string& target,
                                        const std::function<Status(WritableFile&)>& produce,
                                        std::unique_ptr<PendingFile>* file);

  // Copies the regular file `from` over `to` the same way pages are replaced,
  // with the permission bits of `from` that a new file may get. When both
  // name the same file, or `to` is a regular file (not a link) that holds
  // the same bytes with those permission bits already, nothing is written
  // and `*unchanged` (unless null) is set; otherwise it is cleared.
  virtual Status CopyFile(const std::string& from, const std::string& to, bool* unchanged) = 0;

  // Creates or truncates the file at `path` for writing.
  virtual Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) = 0;

  // Writes `contents` over `target` as a whole: WriteTemporary, then Commit.
  Status ReplaceFile(const std::string& target, std::string_view contents,
                     std::optional<Permissions> permissions = std::nullopt);

  // ReplaceFile, unless FindUnchanged finds that `target` holds `contents`
  // with those permissions already; `*unchanged` (unless null) tells which.
  Status ReplaceFileIfChanged(const std::string& target, std::string_view contents,
                              std::optional<Permissions> permissions, bool* unchanged);
};

// A FileSystem that hands every operation to another; decorators derive
// from it and override only what they change.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& base) : base_(base) {}

  bool IsDirectory(const std::string& path) override { return base_.IsDirectory(path); }
  Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override {
    return base_.ListDirectory(dir, entries);
  }
  Status ReadFile(const std::string& path, std::string* contents,
                  Permissions* permissions) override {
    return base_.ReadFile(path, contents, permissions);
  }
  Status ReadInput(const std::string& path, std::string* contents) override {
    return base_.ReadInput(path, contents);
  }
  PathFacts Examine(const std::string& path) override { return base_.Examine(path); }
  void ReadFiles(std::span<FileToRead> files) override { base_.ReadFiles(files); }
  void FindUnchanged(std::span<FileToWrite> files) override { base_.FindUnchanged(files); }
  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override {
    return base_.WriteTemporary(target, contents, permissions, file);
  }
  Status WriteTemporaryInPieces(const std::string& target,
                                const std::function<Status(WritableFile&)>& produce,
                                std::unique_ptr<PendingFile>* file) override {
    return base_.WriteTemporaryInPieces(target, produce, file);
  }
  Status CopyFile(const std::string& from, const std::string& to, bool* unchanged) override {
    return base_.CopyFile(from, to, unchanged);
  }
  Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    return base_.CreateFile(path, file);
  }

 private:
  FileSystem& base_;
};

// The operating system's file system, as the system allows it to be used
// most cheaply. On Windows, which has no permission bits, ReadFile gives
// 0666, or 0444 for a read-only file, and written files get the attributes
// of a new file.
std::unique_ptr<FileSystem> NewRealFileSystem();

}  // namespace kestril

#endif  // KESTRIL_OS_FILE_SYSTEM_H_
