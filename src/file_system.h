// Every access kestril makes to the file system goes through FileSystem, so
// that tests can run against an in-memory directory and inject failures.
#ifndef KESTRIL_FILE_SYSTEM_H_
#define KESTRIL_FILE_SYSTEM_H_

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace kestril {

class IoRing;
class IoRingPool;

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
};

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

  // Copies the file `from` over `to` the same way pages are replaced. Returns
  // false on any failure. When both name the same file nothing is done.
  virtual bool CopyFile(const std::string& from, const std::string& to) = 0;

  // Creates or truncates the file at `path` for writing.
  virtual Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) = 0;

  // Writes `contents` over `target` as a whole: WriteTemporary, then Commit.
  Status ReplaceFile(const std::string& target, std::string_view contents,
                     std::optional<Permissions> permissions = std::nullopt);
};

// The operating system's file system.
class RealFileSystem : public FileSystem {
 public:
#ifdef _WIN32
  // Pending files are written under a temporary name and moved over their
  // target. Windows has no permission bits: ReadFile gives 0666, or 0444 for
  // a read-only file, and written files get the attributes of a new file.
  RealFileSystem();
#else
  // How pending files are written, from the cheapest to the most portable;
  // each falls back to the next where the system does not allow it.
  enum class PendingFiles {
    kUnnamedLinkedByDescriptor,  // without a name, linked in by linkat(AT_EMPTY_PATH)
    kUnnamedLinkedByProcEntry,   // without a name, linked in through /proc/self/fd
    kNamed,                      // under a temporary name, renamed over the target
  };

  // How batches of files are read: through the kernel's io_uring where it
  // allows, or one call at a time.
  enum class Batches { kRing, kOneByOne };

  explicit RealFileSystem(PendingFiles pending_files = PendingFiles::kUnnamedLinkedByDescriptor,
                          Batches batches = Batches::kRing);
  ~RealFileSystem() override;
#endif
  bool IsDirectory(const std::string& path) override;
  Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override;
  Status ReadFile(const std::string& path, std::string* contents,
                  Permissions* permissions) override;
#ifndef _WIN32
  Status ReadInput(const std::string& path, std::string* contents) override;
  void ReadFiles(std::span<FileToRead> files) override;
#endif
  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override;
#ifndef _WIN32
  Status WriteTemporaryInPieces(const std::string& target,
                                const std::function<Status(WritableFile&)>& produce,
                                std::unique_ptr<PendingFile>* file) override;
#endif
  bool CopyFile(const std::string& from, const std::string& to) override;
  Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;

 private:
  // The name of a fresh temporary file beside `target`.
  std::string TemporaryNameBeside(const std::string& target);

  std::string temp_prefix_;                // ".kestril-<process id>-"
  std::atomic<unsigned> temp_counter_{0};  // numbers the temporary files of this run

#ifdef _WIN32
  // A fresh temporary file beside `target`, open for writing through
  // `*handle` (a HANDLE), to be moved over `target` when committed; null with
  // `*status` when it cannot be created.
  std::unique_ptr<PendingFile> CreateTemporaryBeside(const std::string& target, void** handle,
                                                     Status* status);
#else
  // Creates a fresh file beside `target` that no one else can have opened.
  int CreateTemporaryBeside(const std::string& target, Permissions permissions,
                            std::string* temp_path);
  // Opens a pending file for `target` whose contents are written to `*fd`;
  // `*close_fd` tells whether the caller closes it once written (the
  // pending file owns it otherwise).
  Status OpenPending(const std::string& target, Permissions bits, int* fd, bool* close_fd,
                     std::unique_ptr<PendingFile>* file);
  // Creates a file without a name in the directory of `target`, or returns
  // -1 when the system cannot (errno tells why).
  int CreateUnnamedBeside(const std::string& target, Permissions permissions);

  class UnnamedTemporary;

  // Reads up to kRingFiles of `files` through `ring`; the files it cannot
  // read so are read one by one.
  void ReadWithRing(IoRing& ring, std::span<FileToRead> files);
  static constexpr unsigned kRingFiles = 32;

  std::unique_ptr<IoRingPool> rings_;  // null: batches are read one by one

  Permissions umask_;                         // the permissions a new file does not get
  std::atomic<bool> unnamed_files_{true};     // the system can create files without a name
  std::atomic<int> unnamed_open_{0};          // unnamed files open now
  std::atomic<bool> link_descriptors_{true};  // linkat() may link a descriptor itself
  int unnamed_budget_ = 1 << 20;              // unnamed files that may be open at once
#endif
};

}  // namespace kestril

#endif  // KESTRIL_FILE_SYSTEM_H_
