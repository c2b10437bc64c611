// Files through Linux's own calls: unnamed files (O_TMPFILE) linked in by
// descriptor or through /proc/self/fd, and batches read through io_uring.
#include "os/file_system_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <semaphore>
#include <span>

#include "os/io_ring.h"

namespace kestril {

namespace {

// Writes all of `data` to `fd`, retrying short writes; returns 0 or an errno.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads up to `size` bytes at `offset` of `fd` into `buffer`, retrying short
// reads; returns the count read (short only at the end) or -1.
ssize_t ReadAt(int fd, char* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

constexpr size_t kPiece = size_t{1} << 16;  // what comparing reads at a time

// True when the open file `fd` holds exactly `contents`.
bool FileHolds(int fd, std::string_view contents) {
  char piece[kPiece];
  for (size_t offset = 0;;) {
    ssize_t got = ReadAt(fd, piece, kPiece, static_cast<off_t>(offset));
    if (got < 0) return false;
    size_t n = static_cast<size_t>(got);
    if (n > contents.size() - offset || std::memcmp(piece, contents.data() + offset, n) != 0)
      return false;
    offset += n;
    if (n < kPiece) return offset == contents.size();
  }
}

// True when the open files `a` and `b` hold the same bytes.
bool FilesHoldTheSame(int a, int b) {
  std::unique_ptr<char[]> pieces(new char[2 * kPiece]);
  for (off_t offset = 0;;) {
    ssize_t got_a = ReadAt(a, pieces.get(), kPiece, offset);
    ssize_t got_b = ReadAt(b, pieces.get() + kPiece, kPiece, offset);
    if (got_a < 0 || got_a != got_b ||
        std::memcmp(pieces.get(), pieces.get() + kPiece, static_cast<size_t>(got_a)) != 0)
      return false;
    if (static_cast<size_t>(got_a) < kPiece) return true;
    offset += got_a;
  }
}

// Opens `path` for comparing: a regular file, a link not followed, of
// `size` bytes with exactly the permission bits `bits`; -1 otherwise.
int OpenToCompare(const std::string& path, size_t size, Permissions bits) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) != size ||
      (st.st_mode & 07777) != bits) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when `path` is a regular file (a link not followed) that holds
// exactly `contents` and has exactly the permission bits `bits`.
bool HoldsExactly(const std::string& path, std::string_view contents, Permissions bits) {
  int fd = OpenToCompare(path, contents.size(), bits);
  if (fd < 0) return false;
  bool same = FileHolds(fd, contents);
  ::close(fd);
  return same;
}

// Appends to a descriptor: one it owns and closes, or one that someone else
// owns and closes.
class DescriptorFile : public BufferedFile {
 public:
  enum class Ownership { kOwned, kBorrowed };
  DescriptorFile(int fd, std::string path, Ownership ownership)
      : fd_(fd), path_(std::move(path)), owned_(ownership == Ownership::kOwned) {}
  ~DescriptorFile() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }

  Status Close() override {
    Status status = Flush();
    if (owned_ && fd_ >= 0 && ::close(fd_) != 0 && status.ok())
      status = Status::FromErrno("write", path_, errno);
    if (owned_) fd_ = -1;
    return status;
  }

 protected:
  Status WriteOut(std::string_view data) override {
    int error = WriteAll(fd_, data);
    return error == 0 ? Status::Ok() : Status::FromErrno("write", path_, error);
  }

 private:
  int fd_;
  std::string path_;
  bool owned_;
};

// A temporary file with a name of its own, renamed over its target.
class NamedTemporary : public PendingFile {
 public:
  NamedTemporary(std::string temp_path, std::string target)
      : temp_path_(std::move(temp_path)), target_(std::move(target)) {}
  ~NamedTemporary() override {
    if (!committed_) ::unlink(temp_path_.c_str());
  }

  Status Commit() override {
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0)
      return Status::FromErrno("write", target_, errno);
    committed_ = true;
    return Status::Ok();
  }

 private:
  std::string temp_path_;
  std::string target_;
  bool committed_ = false;
};

// The file system through Linux's calls; the choices it starts from are
// given, and it falls back from each where the system does not allow it.
class LinuxFileSystem : public FileSystem {
 public:
  LinuxFileSystem(PendingFiles pending_files, Batches batches);

  bool IsDirectory(const std::string& path) override;
  Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override;
  Status ReadFile(const std::string& path, std::string* contents,
                  Permissions* permissions) override;
  Status ReadInput(const std::string& path, std::string* contents) override;
  void ReadFiles(std::span<FileToRead> files) override;
  void FindUnchanged(std::span<FileToWrite> files) override;
  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override;
  Status WriteTemporaryInPieces(const std::string& target,
                                const std::function<Status(WritableFile&)>& produce,
                                std::unique_ptr<PendingFile>* file) override;
  Status CopyFile(const std::string& from, const std::string& to, bool* unchanged) override;
  Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;

 private:
  class UnnamedTemporary;

  // The name of a fresh temporary file beside `target`.
  std::string TemporaryNameBeside(const std::string& target);
  // Creates a fresh file beside `target` that no one else can have opened.
  int CreateTemporaryBeside(const std::string& target, Permissions permissions,
                            std::string* temp_path);
  // Creates a file without a name in the directory of `target`, or returns
  // -1 when the system cannot (errno tells why).
  int CreateUnnamedBeside(const std::string& target, Permissions permissions);
  // Opens a pending file for `target` whose contents are written to `*fd`;
  // `*close_fd` tells whether the caller closes it once written, through
  // CloseNamed (the pending file owns it otherwise).
  Status OpenPending(const std::string& target, Permissions bits, int* fd, bool* close_fd,
                     std::unique_ptr<PendingFile>* file);
  // Closes the descriptor of a named pending file once it is written, and
  // lets the next one be opened; returns 0 or the error of close().
  int CloseNamed(int fd);
  // Copies the open file `in` over `to` with the permission bits `bits`.
  Status CopyOver(int in, const std::string& to, Permissions bits);
  // The permission bits WriteTemporary gives a file written with `permissions`.
  Permissions BitsWritten(std::optional<Permissions> permissions) const {
    return permissions.value_or(0666 & ~umask_);
  }

  // Reads up to kRingFiles of `files` through `ring`; the files it cannot
  // read so are read one by one.
  void ReadWithRing(IoRing& ring, std::span<FileToRead> files);
  // FindUnchanged for up to kRingFiles of `files` through `ring`.
  void CompareWithRing(IoRing& ring, std::span<FileToWrite> files);
  static constexpr unsigned kRingFiles = 32;

  std::string temp_prefix_;                // ".kestril-<process id>-"
  std::atomic<unsigned> temp_counter_{0};  // numbers the temporary files of this run
  std::unique_ptr<IoRingPool> rings_;      // null: batches are read one by one

  Permissions umask_;                         // the permissions a new file does not get
  std::atomic<bool> unnamed_files_{true};     // the system can create files without a name
  std::atomic<int> unnamed_open_{0};          // unnamed files open now
  std::atomic<bool> link_descriptors_{true};  // linkat() may link a descriptor itself
  int unnamed_budget_ = 0;                    // unnamed files that may be open at once
  // Named pending files being written at once: see the constructor.
  std::unique_ptr<std::counting_semaphore<>> named_slots_;
};

}  // namespace

// A file without a name (O_TMPFILE), linked in at its target when committed.
// Where nothing stands at the target this is one directory operation instead
// of a create and a rename, and a run killed before the commit leaves no
// temporary file behind.
class LinuxFileSystem::UnnamedTemporary : public PendingFile {
 public:
  UnnamedTemporary(int fd, std::string target, LinuxFileSystem& fs)
      : fd_(fd), target_(std::move(target)), fs_(fs) {}
  ~UnnamedTemporary() override { Close(); }

  Status Commit() override {
    if (placed_ || LinkAt(target_) == 0) return Status::Ok();
    if (errno != EEXIST) return Status::FromErrno("write", target_, errno);
    // Something stands at the target: the file gets a name of its own and
    // is renamed over it, which replaces it as a whole.
    for (;;) {
      std::string temp_path = fs_.TemporaryNameBeside(target_);
      if (LinkAt(temp_path) == 0) return NamedTemporary(std::move(temp_path), target_).Commit();
      if (errno != EEXIST) return Status::FromErrno("write", target_, errno);
    }
  }

  // Linking adds a name where none was, which removing it takes back. Any
  // failure is left to Commit, which meets it again in the file's turn. A
  // placed file is closed at once, by the thread that wrote it (closing it
  // there costs a run less than closing it later, elsewhere); Withdraw knows
  // it by its device and inode.
  bool PlaceIfVacant() override {
    struct stat mine;
    if (::fstat(fd_, &mine) != 0 || LinkAt(target_) != 0) return false;
    placed_ = true;
    device_ = mine.st_dev;
    inode_ = mine.st_ino;
    Close();
    return true;
  }

  void Withdraw() override {
    if (!placed_) return;
    placed_ = false;
    // Only the name that still leads to this file is removed: another
    // program may have put a file of its own there since.
    struct stat standing;
    if (::lstat(target_.c_str(), &standing) == 0 && standing.st_dev == device_ &&
        standing.st_ino == inode_) {
      ::unlink(target_.c_str());
    }
  }

 private:
  // Gives the file the name `path`; returns 0 or -1 with errno set.
  int LinkAt(const std::string& path) {
    // Linking the descriptor itself saves looking up its /proc entry, where
    // the system allows it (to the opener of the file since Linux 6.10).
    if (fs_.link_descriptors_.load(std::memory_order_relaxed)) {
      if (::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
      if (errno != ENOENT) return -1;
      fs_.link_descriptors_ = false;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  }

  void Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    fs_.unnamed_open_.fetch_sub(1);
  }

  int fd_;
  std::string target_;
  LinuxFileSystem& fs_;
  bool placed_ = false;  // linked in at its target by PlaceIfVacant
  dev_t device_ = 0;     // the placed file's, once its descriptor is closed
  ino_t inode_ = 0;
};

LinuxFileSystem::LinuxFileSystem(PendingFiles pending_files, Batches batches)
    : temp_prefix_(".kestril-" + std::to_string(::getpid()) + "-") {
  // Each file of a ring's batch takes three operations when it is read.
  if (batches == Batches::kRing) rings_ = std::make_unique<IoRingPool>(3 * kRingFiles, kRingFiles);
  umask_ = ::umask(0);
  ::umask(umask_);
  // Unnamed files are linked in through their /proc entry.
  unnamed_files_ = pending_files != PendingFiles::kNamed && ::access("/proc/self/fd", F_OK) == 0;
  link_descriptors_ = pending_files == PendingFiles::kUnnamedLinkedByDescriptor;
  // Half the descriptors the process may open go to pending files, which
  // leaves the rest for reading and copying. A quarter of that half is kept
  // for the named files written once the unnamed ones have used their share:
  // a named file holds its descriptor only while it is written, so waiting
  // for one of those never waits for a page to be committed, which may in
  // turn be waiting for it.
  rlim_t descriptors = 1 << 21;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    descriptors = std::min(limit.rlim_cur, descriptors);
  int pending = static_cast<int>(descriptors / 2);
  int named = std::max(1, pending / 4);
  unnamed_budget_ = pending - named;
  named_slots_ = std::make_unique<std::counting_semaphore<>>(named);
}

int LinuxFileSystem::CloseNamed(int fd) {
  int error = ::close(fd) == 0 ? 0 : errno;
  named_slots_->release();
  return error;
}

std::string LinuxFileSystem::TemporaryNameBeside(const std::string& target) {
  return DirectoryOf(target) + temp_prefix_ + std::to_string(temp_counter_.fetch_add(1)) + ".tmp";
}

int LinuxFileSystem::CreateTemporaryBeside(const std::string& target, Permissions permissions,
                                           std::string* temp_path) {
  for (;;) {
    *temp_path = TemporaryNameBeside(target);
    int fd = ::open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd < 0 && errno == EEXIST) continue;
    // The process's umask may have taken bits that the file must keep.
    if (fd >= 0 && (permissions & ~umask_) != permissions) ::fchmod(fd, permissions);
    return fd;
  }
}

int LinuxFileSystem::CreateUnnamedBeside(const std::string& target, Permissions permissions) {
  std::string dir = DirectoryOf(target);
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, permissions);
  if (fd >= 0 && (permissions & ~umask_) != permissions) ::fchmod(fd, permissions);
  return fd;
}

bool LinuxFileSystem::IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status LinuxFileSystem::ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno("list directory", dir, errno);
  entries->clear();
  // A directory's size tells roughly how many entries it holds (ext4 takes
  // some 40 bytes for one with a name of 30), which spares growing the list.
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    entries->reserve(std::min<size_t>(static_cast<size_t>(st.st_size) / 40, size_t{1} << 24));
  // Read in larger pieces than readdir's: ext4 lists a directory of a
  // hundred thousand entries in half the time given 128 KiB or more a call.
  constexpr size_t kListingBytes = size_t{256} * 1024;
  auto buffer = std::make_unique_for_overwrite<char[]>(kListingBytes);
  int error = 0;
  for (;;) {
    ssize_t got = ::getdents64(fd, buffer.get(), kListingBytes);
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
      at += entry->d_reclen;
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool is_directory = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
        is_directory = IsDirectory(dir + name);
      entries->push_back({std::move(name), is_directory});
    }
  }
  ::close(fd);
  return error == 0 ? Status::Ok() : Status::FromErrno("list directory", dir, error);
}

Status LinuxFileSystem::ReadFile(const std::string& path, std::string* contents,
                                 Permissions* permissions) {
  // Without O_NONBLOCK a FIFO named like a page would block the run forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Status::FromErrno("read", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return Status::FromErrno("read", path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return Status::FromErrno("read", path, EISDIR);
    return Status::IoError("cannot read '" + path + "': not a regular file");
  }
  // Setuid, setgid and sticky bits are never carried over onto a written page.
  if (permissions) *permissions = st.st_mode & 0777;
  // Asking for one byte more than fstat reports lets a single read find the
  // end; the loop only goes on for a file that grew meanwhile.
  contents->resize(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    ssize_t n = ::read(fd, contents->data() + used, contents->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return Status::FromErrno("read", path, error);
    }
    used += static_cast<size_t>(n);
    if (n == 0 || used < contents->size()) break;
    contents->resize(contents->size() * 2);
  }
  ::close(fd);
  contents->resize(used);
  return Status::Ok();
}

void LinuxFileSystem::ReadFiles(std::span<FileToRead> files) {
  std::unique_ptr<IoRing> ring = rings_ ? rings_->Take() : nullptr;
  if (!ring) return FileSystem::ReadFiles(files);
  for (size_t begin = 0; begin < files.size(); begin += kRingFiles) {
    ReadWithRing(*ring, files.subspan(begin, std::min<size_t>(kRingFiles, files.size() - begin)));
  }
  rings_->Return(std::move(ring));
}

Status LinuxFileSystem::ReadInput(const std::string& path, std::string* contents) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno("read", path, errno);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Status::FromErrno("read", path, EISDIR);
  }
  contents->clear();
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return Status::FromErrno("read", path, error);
    }
    if (n == 0) break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return Status::Ok();
}

namespace {

// Queues, in slot `slot` of `ring`, a look at the kind, permission bits and
// size of what stands at `path` (`flags`: AT_SYMLINK_NOFOLLOW or 0).
void QueueStatx(IoRing& ring, size_t slot, const std::string& path, int flags, struct statx* into) {
  io_uring_sqe& statx = ring.Queue(slot);
  statx.opcode = IORING_OP_STATX;
  statx.fd = AT_FDCWD;
  statx.addr = reinterpret_cast<uintptr_t>(path.c_str());
  statx.len = STATX_TYPE | STATX_MODE | STATX_SIZE;
  statx.statx_flags = static_cast<uint32_t>(flags);
  statx.addr2 = reinterpret_cast<uintptr_t>(into);
}

// Queues, in slots 3i to 3i + 2 of `ring`, open (with `open_flags` beside
// O_RDONLY | O_NONBLOCK), read into the whole of `buffer`, and close, linked
// in one chain on the ring's fixed descriptor i.
void QueueReadWhole(IoRing& ring, size_t i, const std::string& path, int open_flags,
                    std::span<char> buffer) {
  io_uring_sqe& open = ring.Queue(3 * i);
  open.opcode = IORING_OP_OPENAT;
  open.fd = AT_FDCWD;
  open.addr = reinterpret_cast<uintptr_t>(path.c_str());
  // The descriptor is the ring's alone, so it cannot be inherited (and
  // O_CLOEXEC is refused for it).
  open.open_flags = static_cast<uint32_t>(O_RDONLY | O_NONBLOCK | open_flags);
  open.file_index = static_cast<uint32_t>(i + 1);
  open.flags = IOSQE_IO_LINK;
  io_uring_sqe& read = ring.Queue(3 * i + 1);
  read.opcode = IORING_OP_READ;
  read.fd = static_cast<int>(i);
  read.addr = reinterpret_cast<uintptr_t>(buffer.data());
  read.len = static_cast<uint32_t>(buffer.size());
  // A hard link closes the file even after a short read.
  read.flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
  io_uring_sqe& close = ring.Queue(3 * i + 2);
  close.opcode = IORING_OP_CLOSE;
  close.file_index = static_cast<uint32_t>(i + 1);
}

}  // namespace

// Two rounds: the sizes and kinds of all files first, then, for each regular
// file, open, read and close linked in one chain on a descriptor only the
// ring sees. Whatever does not go exactly as planned (an error, a file that
// is no regular file or changed size meanwhile) is read again one by one,
// which gives the same result or error as ReadFile.
void LinuxFileSystem::ReadWithRing(IoRing& ring, std::span<FileToRead> files) {
  constexpr int kNotDone = -ECANCELED;
  struct statx stats[kRingFiles];
  std::vector<int> results(3 * files.size(), kNotDone);
  for (size_t i = 0; i < files.size(); ++i) QueueStatx(ring, i, files[i].path, 0, &stats[i]);
  ring.SubmitAndWait(results);
  std::vector<bool> regular(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // A read's length and result are 32-bit numbers.
    regular[i] = results[i] == 0 && S_ISREG(stats[i].stx_mode) && stats[i].stx_size < (1u << 30);
    results[i] = kNotDone;
    if (!regular[i]) continue;
    // One byte more than the size shows a file that grew meanwhile.
    files[i].contents.resize(stats[i].stx_size + 1);
    QueueReadWhole(ring, i, files[i].path, 0, std::span<char>(files[i].contents));
  }
  ring.SubmitAndWait(results);
  for (size_t i = 0; i < files.size(); ++i) {
    FileToRead& file = files[i];
    if (regular[i] && results[3 * i] >= 0 &&
        static_cast<uint64_t>(results[3 * i + 1]) == stats[i].stx_size) {
      file.contents.resize(stats[i].stx_size);
      file.permissions = stats[i].stx_mode & 0777;
      file.status = Status::Ok();
    } else {
      file.status = ReadFile(file.path, &file.contents, &file.permissions);
    }
  }
}

Status LinuxFileSystem::OpenPending(const std::string& target, Permissions bits, int* fd,
                                    bool* close_fd, std::unique_ptr<PendingFile>* file) {
  // An unnamed file holds a descriptor until it is committed; past the
  // budget, pending files get a name and are closed at once.
  if (unnamed_files_.load(std::memory_order_relaxed) &&
      unnamed_open_.fetch_add(1) < unnamed_budget_) {
    *fd = CreateUnnamedBeside(target, bits);
    if (*fd >= 0) {
      *file = std::make_unique<UnnamedTemporary>(*fd, target, *this);
      *close_fd = false;
      return Status::Ok();
    }
    int error = errno;
    unnamed_open_.fetch_sub(1);
    // File systems without unnamed files say so; then a named file will do.
    if (error != EOPNOTSUPP && error != EISDIR) return Status::FromErrno("write", target, error);
    unnamed_files_ = false;
  } else {
    unnamed_open_.fetch_sub(1);
  }
  std::string temp_path;
  named_slots_->acquire();
  *fd = CreateTemporaryBeside(target, bits, &temp_path);
  if (*fd < 0) {
    int error = errno;
    named_slots_->release();
    return Status::FromErrno("write", target, error);
  }
  *file = std::make_unique<NamedTemporary>(temp_path, target);
  *close_fd = true;
  return Status::Ok();
}

Status LinuxFileSystem::WriteTemporary(const std::string& target, std::string_view contents,
                                       std::optional<Permissions> permissions,
                                       std::unique_ptr<PendingFile>* file) {
  int fd = -1;
  bool close_fd = false;
  std::unique_ptr<PendingFile> pending;
  RETURN_IF_ERROR(OpenPending(target, BitsWritten(permissions), &fd, &close_fd, &pending));
  int error = WriteAll(fd, contents);
  if (close_fd) {
    int closed = CloseNamed(fd);
    if (error == 0) error = closed;
  }
  if (error != 0) return Status::FromErrno("write", target, error);
  *file = std::move(pending);
  return Status::Ok();
}

Status LinuxFileSystem::WriteTemporaryInPieces(const std::string& target,
                                               const std::function<Status(WritableFile&)>& produce,
                                               std::unique_ptr<PendingFile>* file) {
  int fd = -1;
  bool close_fd = false;
  std::unique_ptr<PendingFile> pending;
  RETURN_IF_ERROR(OpenPending(target, 0666 & ~umask_, &fd, &close_fd, &pending));
  DescriptorFile out(fd, target, DescriptorFile::Ownership::kBorrowed);
  Status status = produce(out);
  if (status.ok()) status = out.Close();
  if (close_fd) {
    int closed = CloseNamed(fd);
    if (closed != 0 && status.ok()) status = Status::FromErrno("write", target, closed);
  }
  if (!status.ok()) return status;
  *file = std::move(pending);
  return Status::Ok();
}

Status LinuxFileSystem::CopyFile(const std::string& from, const std::string& to, bool* unchanged) {
  if (unchanged) *unchanged = false;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return Status::FromErrno("read", from, errno);
  struct stat source, existing;
  if (::fstat(in, &source) != 0) {
    int error = errno;
    ::close(in);
    return Status::FromErrno("read", from, error);
  }
  if (!S_ISREG(source.st_mode)) {
    ::close(in);  // only regular files are copied: a FIFO or device could block or never end
    return Status::IoError("cannot read '" + from + "': not a regular file");
  }
  Permissions bits = source.st_mode & 0777 & ~umask_;
  // A link at the target is replaced like any file, so it is not followed here.
  bool same_file = ::lstat(to.c_str(), &existing) == 0 && source.st_dev == existing.st_dev &&
                   source.st_ino == existing.st_ino;
  bool same_bytes = false;
  if (!same_file) {
    int old = OpenToCompare(to, static_cast<size_t>(source.st_size), bits);
    same_bytes = old >= 0 && FilesHoldTheSame(in, old);
    if (old >= 0) ::close(old);
  }
  if (same_file || same_bytes) {
    ::close(in);
    if (unchanged) *unchanged = true;
    return Status::Ok();
  }
  Status status = CopyOver(in, to, bits);
  ::close(in);
  return status;
}

Status LinuxFileSystem::CopyOver(int in, const std::string& to, Permissions bits) {
  std::string temp_path;
  int out = CreateTemporaryBeside(to, bits, &temp_path);
  if (out < 0) return Status::FromErrno("write", to, errno);
  NamedTemporary copy(temp_path, to);  // removed again unless committed
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  int error = 0;
  for (off_t offset = 0;;) {
    ssize_t n = ReadAt(in, buffer.get(), kPiece, offset);
    if (n < 0) {
      error = errno;
      break;
    }
    error = WriteAll(out, std::string_view(buffer.get(), static_cast<size_t>(n)));
    if (error != 0 || static_cast<size_t>(n) < kPiece) break;
    offset += n;
  }
  if (::close(out) != 0 && error == 0) error = errno;
  if (error != 0) return Status::FromErrno("write", to, error);
  return copy.Commit();
}

void LinuxFileSystem::FindUnchanged(std::span<FileToWrite> files) {
  std::unique_ptr<IoRing> ring = rings_ ? rings_->Take() : nullptr;
  for (size_t begin = 0; begin < files.size(); begin += kRingFiles) {
    std::span<FileToWrite> some =
        files.subspan(begin, std::min<size_t>(kRingFiles, files.size() - begin));
    if (ring) {
      CompareWithRing(*ring, some);
    } else {
      for (FileToWrite& file : some)
        file.unchanged = HoldsExactly(file.path, file.contents, BitsWritten(file.permissions));
    }
  }
  if (rings_) rings_->Return(std::move(ring));
}

// As ReadWithRing: the kinds, sizes and permissions of all files first (a
// link not followed), then open, read and close of each file that may be
// unchanged. A file the ring could not look at is compared one by one.
void LinuxFileSystem::CompareWithRing(IoRing& ring, std::span<FileToWrite> files) {
  constexpr int kNotDone = -ECANCELED;
  struct statx stats[kRingFiles];
  std::vector<int> results(3 * files.size(), kNotDone);
  for (size_t i = 0; i < files.size(); ++i) {
    QueueStatx(ring, i, files[i].path, AT_SYMLINK_NOFOLLOW, &stats[i]);
  }
  ring.SubmitAndWait(results);
  // What the targets hold now: read over at once, so never cleared first.
  std::vector<std::unique_ptr<char[]>> held(files.size());
  std::vector<bool> alone(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    FileToWrite& file = files[i];
    file.unchanged = false;
    // Nothing at the target is the common answer for a fresh destination.
    alone[i] = results[i] != 0 && results[i] != -ENOENT;
    bool candidate = results[i] == 0 && S_ISREG(stats[i].stx_mode) &&
                     stats[i].stx_size == file.contents.size() &&
                     (stats[i].stx_mode & 07777) == BitsWritten(file.permissions) &&
                     file.contents.size() < (1u << 30);
    results[i] = kNotDone;
    if (!candidate) continue;
    // One byte more than the size shows a file that grew meanwhile.
    held[i] = std::make_unique_for_overwrite<char[]>(file.contents.size() + 1);
    QueueReadWhole(ring, i, file.path, O_NOFOLLOW, {held[i].get(), file.contents.size() + 1});
  }
  ring.SubmitAndWait(results);
  for (size_t i = 0; i < files.size(); ++i) {
    FileToWrite& file = files[i];
    if (!held[i] && !alone[i]) continue;
    if (!held[i] || results[3 * i] < 0 || results[3 * i + 1] < 0) {
      file.unchanged = HoldsExactly(file.path, file.contents, BitsWritten(file.permissions));
    } else {
      file.unchanged = static_cast<size_t>(results[3 * i + 1]) == file.contents.size() &&
                       std::memcmp(held[i].get(), file.contents.data(), file.contents.size()) == 0;
    }
  }
}

Status LinuxFileSystem::CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Status::FromErrno("create", path, errno);
  *file = std::make_unique<DescriptorFile>(fd, path, DescriptorFile::Ownership::kOwned);
  return Status::Ok();
}

}  // namespace kestril

namespace kestril {

std::unique_ptr<FileSystem> NewLinuxFileSystem(PendingFiles pending_files, Batches batches) {
  return std::make_unique<LinuxFileSystem>(pending_files, batches);
}

std::unique_ptr<FileSystem> NewRealFileSystem() {
  return NewLinuxFileSystem(PendingFiles::kUnnamedLinkedByDescriptor, Batches::kRing);
}

}  // namespace kestril
