// Files through the wide-character Win32 API. Names are UTF-16 on disk and
// UTF-8 everywhere else in kestril; they are converted here and nowhere else.
#include <algorithm>
#include <atomic>
#include <span>

#include "base/wide_text.h"
#include "os/file_system.h"

// windows.h comes after file_system.h, and its macros CopyFile and
// CreateFile go, so that those names stay the FileSystem operations.
// clang-format off
#include <windows.h>
#undef CopyFile
#undef CreateFile
// clang-format on

namespace kestril {

namespace {

// How long a file that another program holds open (a browser, an editor, a
// virus scanner) is waited for: kHeldRetries times kHeldWaitMs.
constexpr int kHeldRetries = 40;
constexpr DWORD kHeldWaitMs = 50;

// `path` as the system takes it: absolute and with the "\\?\" prefix, so that
// no length limit applies (such a path is not normalised by the system, so
// GetFullPathNameW does that first: "/" becomes "\", "." and ".." go).
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

std::string DirectoryOf(const std::string& path) {
  size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The system's text for `error`, without its closing period and line end.
std::string SystemReason(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? Narrow(text, length) : "system error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && std::string_view(" \t\r\n.").find(reason.back()) != std::string::npos)
    reason.pop_back();
  return reason;
}

Status SystemError(const std::string& action, const std::string& path, DWORD error) {
  return Status::IoError("cannot " + action + " '" + path + "': " + SystemReason(error));
}

bool IsHeldByAnother(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Opens `path` with CreateFileW, waiting a little while another program
// holds it in a way that keeps this open out.
HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    HANDLE handle =
        ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    DWORD error = GetLastError();
    if (!IsHeldByAnother(error) || attempt == kHeldRetries) return INVALID_HANDLE_VALUE;
    Sleep(kHeldWaitMs);
    SetLastError(error);
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenForReading(const std::wstring& path) {
  return Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
}

// Writes all of `data`; returns 0 or the system's error.
DWORD WriteAll(HANDLE handle, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), size_t{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, data.data(), chunk, &written, nullptr)) return GetLastError();
    data.remove_prefix(written);
  }
  return 0;
}

// The identity of an open file: its volume and its index there.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Attributes that no file kestril writes has: a file with any of them is
// never left in place of one kestril would write.
constexpr DWORD kNeverWritten = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM;

// Opens `path` for comparing when it is a file as kestril writes one (no
// link, no directory, none of kNeverWritten), of `size` bytes, under exactly
// the name `path` gives it (not in another letter case), a link not
// followed; INVALID_HANDLE_VALUE otherwise.
HANDLE OpenToCompare(const std::wstring& path, ULONGLONG size) {
  WIN32_FIND_DATAW found;
  HANDLE find =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  FindClose(find);
  ULONGLONG found_size = (ULONGLONG{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
  std::wstring_view name = std::wstring_view(path).substr(path.find_last_of(L'\\') + 1);
  if ((found.dwFileAttributes & kNeverWritten) != 0 || found_size != size ||
      name != std::wstring_view(found.cFileName)) {
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

constexpr DWORD kPiece = 1 << 16;  // what comparing and copying read at a time

// Reads up to `size` bytes into `buffer`, fewer only at the end of the file;
// -1 when reading fails.
long long ReadPiece(HANDLE handle, char* buffer, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer + done, size - done, &got, nullptr)) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

// True when the open file `handle` holds exactly `contents` from where it is read.
bool FileHolds(HANDLE handle, std::string_view contents) {
  std::string piece(kPiece, '\0');
  for (size_t offset = 0;;) {
    long long got = ReadPiece(handle, piece.data(), kPiece);
    if (got < 0) return false;
    size_t n = static_cast<size_t>(got);
    if (n > contents.size() - offset || piece.compare(0, n, contents.substr(offset, n)) != 0)
      return false;
    offset += n;
    if (n < kPiece) return offset == contents.size();
  }
}

// True when the open files `a` and `b` hold the same bytes from where they are read.
bool FilesHoldTheSame(HANDLE a, HANDLE b) {
  std::string piece_a(kPiece, '\0'), piece_b(kPiece, '\0');
  for (;;) {
    long long got_a = ReadPiece(a, piece_a.data(), kPiece);
    long long got_b = ReadPiece(b, piece_b.data(), kPiece);
    if (got_a < 0 || got_a != got_b || piece_a.compare(0, got_a, piece_b, 0, got_a) != 0)
      return false;
    if (got_a < kPiece) return true;
  }
}

class HandleFile : public BufferedFile {
 public:
  HandleFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~HandleFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  Status Close() override {
    Status status = Flush();
    if (handle_ != INVALID_HANDLE_VALUE && !CloseHandle(handle_) && status.ok())
      status = SystemError("write", path_, GetLastError());
    handle_ = INVALID_HANDLE_VALUE;
    return status;
  }

 protected:
  Status WriteOut(std::string_view data) override {
    DWORD error = WriteAll(handle_, data);
    return error == 0 ? Status::Ok() : SystemError("write", path_, error);
  }

 private:
  HANDLE handle_;
  std::string path_;
};

// The full path of what stands at `path` under the name the directory
// holds, which may differ from `path` in letter case; empty when nothing does.
std::wstring NameOnDisk(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::wstring();
  FindClose(find);
  return path.substr(0, path.find_last_of(L'\\') + 1) + found.cFileName;
}

// Moves `from` over what stands at `to`, waiting a little while another
// program holds it. A junction or a link to a directory there is removed
// first, which leaves what it points to alone.
DWORD MoveOver(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(to.c_str());
    bool is_directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (is_directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        RemoveDirectoryW(to.c_str())) {
      continue;
    }
    // Another program holding the file shows as a sharing violation or as
    // access denied; a real directory there will not go away.
    bool may_pass = IsHeldByAnother(error) || (error == ERROR_ACCESS_DENIED && !is_directory);
    if (!may_pass || attempt == kHeldRetries) return error;
    Sleep(kHeldWaitMs);
  }
}

// Moves the file `from` to the name `to`. Something standing at `to` is
// replaced as a whole: a file, or a link or junction itself, never what it
// points to. The name afterwards is exactly `to`, also where a file stood
// there under the same name in another letter case.
DWORD MoveIntoPlace(const std::wstring& from, const std::wstring& to) {
  // Where nothing stands at the target, one move does.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return 0;
  DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return error;
  std::wstring standing = NameOnDisk(to);
  error = MoveOver(from, to);
  if (error != 0 || standing.empty() || standing == to) return error;
  // Some file systems keep the old name's case when a file replaces it, and
  // rename nothing when only the case changes; then the name goes through
  // the temporary one, which is free again.
  if (NameOnDisk(to) != to && MoveFileExW(standing.c_str(), from.c_str(), 0))
    MoveFileExW(from.c_str(), to.c_str(), 0);
  return 0;
}

// A temporary file with a name of its own, moved over its target.
class MovedTemporary : public PendingFile {
 public:
  MovedTemporary(std::wstring temp_path, std::wstring target, std::string target_name)
      : temp_path_(std::move(temp_path)),
        target_(std::move(target)),
        target_name_(std::move(target_name)) {}
  ~MovedTemporary() override {
    if (!committed_) DeleteFileW(temp_path_.c_str());
  }

  Status Commit() override {
    DWORD error = MoveIntoPlace(temp_path_, target_);
    if (error != 0) return SystemError("write", target_name_, error);
    committed_ = true;
    return Status::Ok();
  }

 private:
  std::wstring temp_path_;
  std::wstring target_;
  std::string target_name_;  // as kestril names it
  bool committed_ = false;
};

// Files through the wide-character Win32 API. Pending files are written
// under a temporary name and moved over their target.
class WindowsFileSystem : public FileSystem {
 public:
  WindowsFileSystem();

  bool IsDirectory(const std::string& path) override;
  Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override;
  Status ReadFile(const std::string& path, std::string* contents,
                  Permissions* permissions) override;
  void FindUnchanged(std::span<FileToWrite> files) override;
  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override;
  Status CopyFile(const std::string& from, const std::string& to, bool* unchanged) override;
  Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) override;

 private:
  // The name of a fresh temporary file beside `target`.
  std::string TemporaryNameBeside(const std::string& target);
  // A fresh temporary file beside `target`, open for writing through
  // `*handle`, to be moved over `target` when committed; null with `*status`
  // when it cannot be created.
  std::unique_ptr<PendingFile> CreateTemporaryBeside(const std::string& target, HANDLE* handle,
                                                     Status* status);

  std::string temp_prefix_;                // ".kestril-<process id>-"
  std::atomic<unsigned> temp_counter_{0};  // numbers the temporary files of this run
};

}  // namespace

WindowsFileSystem::WindowsFileSystem()
    : temp_prefix_(".kestril-" + std::to_string(GetCurrentProcessId()) + "-") {}

std::string WindowsFileSystem::TemporaryNameBeside(const std::string& target) {
  return DirectoryOf(target) + temp_prefix_ + std::to_string(temp_counter_.fetch_add(1)) + ".tmp";
}

bool WindowsFileSystem::IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Status WindowsFileSystem::ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string pattern = dir;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  // Every name: the system's own "*.htm" would also match "x.html" through
  // its short name "X~1.HTM".
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(SystemPath(pattern + "*").c_str(), FindExInfoBasic, &found,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Status::Ok() : SystemError("list directory", dir, error);
  }
  do {
    std::string name = Narrow(found.cFileName, wcslen(found.cFileName));
    if (name == "." || name == "..") continue;
    entries->push_back({std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &found));
  DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? Status::Ok() : SystemError("list directory", dir, error);
}

Status WindowsFileSystem::ReadFile(const std::string& path, std::string* contents,
                                   Permissions* permissions) {
  HANDLE handle = OpenForReading(SystemPath(path));
  if (handle == INVALID_HANDLE_VALUE) return SystemError("read", path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return Status::IoError("cannot read '" + path + "': not a regular file");
  }
  if (permissions) *permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // One byte more than the size lets a single read find the end.
  ULONGLONG size = (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  contents->resize(static_cast<size_t>(size) + 1);
  size_t used = 0;
  for (;;) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(contents->size() - used, size_t{1} << 30));
    DWORD got = 0;
    if (!::ReadFile(handle, contents->data() + used, want, &got, nullptr)) {
      DWORD error = GetLastError();
      CloseHandle(handle);
      return SystemError("read", path, error);
    }
    used += got;
    if (got == 0 || used < contents->size()) break;
    contents->resize(contents->size() * 2);
  }
  CloseHandle(handle);
  contents->resize(used);
  return Status::Ok();
}

std::unique_ptr<PendingFile> WindowsFileSystem::CreateTemporaryBeside(const std::string& target,
                                                                      HANDLE* handle,
                                                                      Status* status) {
  for (;;) {
    std::wstring temp_path = SystemPath(TemporaryNameBeside(target));
    *handle = ::CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (*handle != INVALID_HANDLE_VALUE)
      return std::make_unique<MovedTemporary>(temp_path, SystemPath(target), target);
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS) {
      *status = SystemError("write", target, error);
      return nullptr;
    }
  }
}

Status WindowsFileSystem::WriteTemporary(const std::string& target, std::string_view contents,
                                         std::optional<Permissions>,
                                         std::unique_ptr<PendingFile>* file) {
  HANDLE handle;
  Status status;
  std::unique_ptr<PendingFile> pending = CreateTemporaryBeside(target, &handle, &status);
  if (!pending) return status;
  DWORD error = WriteAll(handle, contents);
  if (!CloseHandle(handle) && error == 0) error = GetLastError();
  if (error != 0) return SystemError("write", target, error);
  *file = std::move(pending);
  return Status::Ok();
}

void WindowsFileSystem::FindUnchanged(std::span<FileToWrite> files) {
  for (FileToWrite& file : files) {
    HANDLE handle = OpenToCompare(SystemPath(file.path), file.contents.size());
    file.unchanged = handle != INVALID_HANDLE_VALUE && FileHolds(handle, file.contents);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
}

Status WindowsFileSystem::CopyFile(const std::string& from, const std::string& to,
                                   bool* unchanged) {
  if (unchanged) *unchanged = false;
  HANDLE in = OpenForReading(SystemPath(from));
  if (in == INVALID_HANDLE_VALUE) return SystemError("read", from, GetLastError());
  BY_HANDLE_FILE_INFORMATION source;
  if (GetFileType(in) != FILE_TYPE_DISK || !GetFileInformationByHandle(in, &source) ||
      (source.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(in);
    return Status::IoError("cannot read '" + from + "': not a regular file");
  }
  // What stands at the target itself, a link not followed: a copy onto the
  // source itself would destroy it.
  std::wstring target = SystemPath(to);
  HANDLE existing =
      ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool same_file = false;
  if (existing != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION standing;
    same_file = GetFileInformationByHandle(existing, &standing) && SameFile(source, standing);
    CloseHandle(existing);
  }
  bool same_bytes = false;
  if (!same_file) {
    HANDLE old =
        OpenToCompare(target, (ULONGLONG{source.nFileSizeHigh} << 32) | source.nFileSizeLow);
    same_bytes = old != INVALID_HANDLE_VALUE && FilesHoldTheSame(in, old);
    if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
  }
  LARGE_INTEGER start{};
  if (same_file || same_bytes || !SetFilePointerEx(in, start, nullptr, FILE_BEGIN)) {
    DWORD error = same_file || same_bytes ? 0 : GetLastError();
    CloseHandle(in);
    if (error != 0) return SystemError("read", from, error);
    if (unchanged) *unchanged = true;
    return Status::Ok();
  }
  HANDLE out = INVALID_HANDLE_VALUE;
  Status status;
  std::unique_ptr<PendingFile> copy = CreateTemporaryBeside(to, &out, &status);
  if (!copy) {
    CloseHandle(in);
    return status;
  }
  std::string buffer(kPiece, '\0');
  DWORD error = 0;
  for (;;) {
    long long got = ReadPiece(in, buffer.data(), kPiece);
    if (got < 0) {
      error = GetLastError();
      break;
    }
    error = WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(got)));
    if (error != 0 || got < kPiece) break;
  }
  if (!CloseHandle(out) && error == 0) error = GetLastError();
  CloseHandle(in);
  if (error != 0) return SystemError("write", to, error);
  return copy->Commit();  // the copy is removed again unless committed
}

Status WindowsFileSystem::CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) {
  HANDLE handle = Open(SystemPath(path), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
  if (handle == INVALID_HANDLE_VALUE) return SystemError("create", path, GetLastError());
  *file = std::make_unique<HandleFile>(handle, path);
  return Status::Ok();
}

std::unique_ptr<FileSystem> NewRealFileSystem() { return std::make_unique<WindowsFileSystem>(); }

}  // namespace kestril
