/*
 * Drives the program under test as a child process, and builds the directories, links and page
 * trees that tests feed to it or to its classes. A captured run sends both output streams to files
 * in a temporary directory, waits for the process to end, then reads the files back into the
 * result. The process, link and file-holding helpers have one body for Windows and one for other
 * systems, while the rest is shared. Paths travel as UTF-8 strings and are converted just before a
 * system call needs another form. Many setup problems are reported as non-fatal test failures, so
 * the helper still returns a value and the test runs on.
 */
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "linking/link_markup.h"
#include "pages/item_list_order.h"
#include "pages/page_names.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include "base/utf16.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestril::testing {

namespace {

unsigned long ProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

// Clock ticks cut to at most six digits. They only vary a directory name and say nothing about the
// time of day.
long long Clock() { return std::chrono::steady_clock::now().time_since_epoch().count() % 1000000; }

}  // namespace

const TFileItem* ResolveCore(WordResolver& resolver, std::string_view core) {
  return resolver.Resolve(ScanWord(core)).target;
}

std::string ResolveWord(WordResolver& resolver, const PageIndex& index, std::string_view word) {
  // Just one full stop is split off: "Page.." leaves the core "Page.", and "." alone leaves an
  // empty core.
  bool full_stop = !word.empty() && word.back() == '.';
  std::string_view core = full_stop ? word.substr(0, word.size() - 1) : word;
  const TFileItem* target = ResolveCore(resolver, core);
  if (!target) return std::string(word);
  std::string head;
  AppendLinkHead(head, target->FileName, index.DottedName(*target));
  std::string out;
  AppendLink(out, head, core);
  // Added after the link is complete, so the full stop stays outside the link text.
  if (full_stop) out += '.';
  return out;
}

PageTree MakeSortedTree(const std::vector<std::string>& page_names) {
  std::vector<DirEntry> entries;
  entries.reserve(page_names.size());
  for (const std::string& name : page_names) entries.push_back({name + ".htm", false});
  PageTree tree = BuildPageTree(std::make_shared<const FileList>(ListPageFiles(entries)), nullptr);
  SortItemList(tree.ItemList);
  return tree;
}

TFileItem& PageNamed(const PageTree& tree, const std::string& file_name) {
  for (TFileItem* page : tree.TreeOrder) {
    if (page->FileName == file_name) return *page;
  }
  ADD_FAILURE() << "no page " << file_name;
  // ADD_FAILURE does not leave the function, so some page must still be returned. The tree
  // therefore needs at least one page.
  return *tree.TreeOrder.front();
}

// The char8_t string makes the path constructor read the bytes as UTF-8 rather than in the
// system's narrow encoding. On Windows, a path of 200 bytes or more is also made absolute with
// backslashes, because the long-path prefix turns off the usual resolving of relative parts and
// slashes.
std::filesystem::path FsPath(const std::string& utf8) {
  std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
#ifdef _WIN32
  // The standard library's calls take a long path only with this prefix.
  if (utf8.size() >= 200 && utf8.rfind("\\\\?\\", 0) != 0)
    path = std::filesystem::path(L"\\\\?\\" +
                                 std::filesystem::absolute(path).make_preferred().wstring());
#endif
  return path;
}

TempDir::TempDir() {
  // Shared by all objects in the process, so two directories get different names even when the
  // clock reads the same for both.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::error_code error;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::filesystem::path candidate =
        base / ("kestril-test-" + std::to_string(ProcessId()) + "-" +
                std::to_string(counter.fetch_add(1)) + "-" + std::to_string(Clock()));
    // An existing directory also gives false, so the object adopts only a directory it made
    // itself. The destructor deletes everything inside, which makes this essential.
    if (std::filesystem::create_directory(candidate, error)) {
      std::u8string utf8 = candidate.u8string();
      // The trailing separator lets callers append a file name directly, as in path() + "out".
      path_ = std::string(utf8.begin(), utf8.end()) + kSeparator;
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary directory: " << error.message();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away write permission, which would stop the entries from being removed.
  // Only the top directory gets its permissions back. Errors go to a variable so that the
  // destructor does not throw.
  std::filesystem::permissions(FsPath(path_), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(FsPath(path_), ignored);
}

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
  std::u16string wide = Utf8ToUtf16(utf8);
  // wchar_t is 16 bits wide on Windows, so the units copy one to one and surrogate pairs stay
  // intact.
  return std::wstring(wide.begin(), wide.end());
}

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  // Backslashes are held back until the next character shows whether they need doubling. With one
  // held, a quote gets 1 * 2 + 1 = 3 before it, an ordinary letter gets 1, and the closing quote
  // gets 2.
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Backslashes before the closing quote are doubled.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::wstring FullPath(const std::string& path) {
  std::wstring wide = Wide(path);
  wchar_t full[4096];
  DWORD length = GetFullPathNameW(wide.c_str(), 4096, full, nullptr);
  // Zero means failure, and a result of 4096 or more is the size a larger buffer would need. In
  // both cases the path is returned as it came.
  return length > 0 && length < 4096 ? std::wstring(full, length) : wide;
}

// Starts `binary` with `arguments`, standard output and error going to
// `out` and `err` (INVALID_HANDLE_VALUE: nowhere); the process handle.
HANDLE StartProcess(const std::string& binary, const std::vector<std::string>& arguments,
                    HANDLE out, HANDLE err) {
  std::wstring application = FullPath(binary);
  std::wstring command_line = QuoteArgument(application);
  for (const std::string& argument : arguments)
    command_line += L" " + QuoteArgument(Wide(argument));
  // The child can use these handles only if they are inheritable and CreateProcessW is also told
  // to inherit, hence TRUE in both places.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // With this flag all three standard handles come from this structure, so each one is set. Input
  // is the null device, where a read meets end of file instead of waiting for a console.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdOutput = out == INVALID_HANDLE_VALUE ? null : out;
  startup.hStdError = err == INVALID_HANDLE_VALUE ? null : err;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << binary << ": error " << GetLastError();
    process.hProcess = nullptr;
  }
  // The child has its own copies of what it inherited. Only the process handle goes to the caller,
  // and WaitForExit closes it.
  if (process.hThread) CloseHandle(process.hThread);
  CloseHandle(null);
  return process.hProcess;
}

// Takes over the handle and closes it, so it may be called once per process. There is no time
// limit. Large codes turn negative in the cast: 0xC0000005 becomes -1073741819.
int WaitForExit(HANDLE process) {
  if (process == nullptr) return -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

// Console text with CR LF line ends as tests on every system expect it, with LF.
std::string WithoutCarriageReturns(const std::string& text, const char* stream) {
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    bool line_end = text[i] == '\n';
    if (line_end && (i == 0 || text[i - 1] != '\r'))
      ADD_FAILURE() << "a line of standard " << stream << " ends without CR";
    // The CR was already copied one step earlier, so it is taken off again here. "a\r\nb\n" gives
    // "a\nb\n" and one test failure for the second line. A CR elsewhere is kept.
    if (line_end && i > 0 && text[i - 1] == '\r') lf.pop_back();
    lf += text[i];
  }
  return lf;
}

}  // namespace

Outcome RunKestril(const std::vector<std::string>& arguments, const std::string& binary,
                   const std::string& prefix) {
  EXPECT_EQ(prefix, "") << "Windows has no shell to run a prefix";
  TempDir capture;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto create = [&](const char* name) {
    return CreateFileW(Wide(capture.path() + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                       &inherit, CREATE_ALWAYS, 0, nullptr);
  };
  HANDLE out = create("out");
  HANDLE err = create("err");
  HANDLE process = StartProcess(binary, arguments, out, err);
  CloseHandle(out);
  CloseHandle(err);
  Outcome outcome;
  // Both files are read only after the process has ended, so that its output is complete.
  outcome.exit_status = WaitForExit(process);
  outcome.out = WithoutCarriageReturns(ReadBytes(capture.path() + "out"), "output");
  outcome.err = WithoutCarriageReturns(ReadBytes(capture.path() + "err"), "error");
  return outcome;
}

RunningKestril::RunningKestril(const std::vector<std::string>& arguments)
    : process_(
          StartProcess(KESTRIL_BINARY, arguments, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE)) {}

RunningKestril::~RunningKestril() {
  // Blocks until the process ends by itself, unless Kill was called first.
  if (process_ != nullptr) Wait();
}

void RunningKestril::Kill() {
  if (process_ != nullptr) TerminateProcess(process_, 137);
  killed_ = true;
}

int RunningKestril::Wait() {
  int status = WaitForExit(process_);
  // WaitForExit has closed the handle. Clearing it keeps the destructor from waiting again, and
  // makes a second Wait return -1.
  process_ = nullptr;
  // After Kill the result is -1 whatever code the process ended with, matching a process ended by
  // a signal on other systems.
  return killed_ ? -1 : status;
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // Windows fixes at creation whether a link is for a file or a directory. A target that does not
  // exist is linked as a file.
  DWORD directory = std::filesystem::is_directory(FsPath(target)) ? 1 : 0;
  CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), directory | kUnprivileged);
  // Wine says it made the link and makes none.
  DWORD attributes = GetFileAttributesW(Wide(link).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeJunction(const std::string& target, const std::string& link) {
  // The mount-point form of REPARSE_DATA_BUFFER, which only the driver kit declares.
  struct MountPoint {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset, substitute_length, print_offset, print_length;
    wchar_t names[2048];
  };
  // A junction is a directory carrying reparse data, so an empty one is made first. This fails
  // when something named `link` already exists.
  if (!CreateDirectoryW(Wide(link).c_str(), nullptr)) return false;
  std::wstring print = FullPath(target);
  std::wstring substitute = L"\\??\\" + print;
  MountPoint data{};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  // Offsets and lengths count bytes, two per character, without the terminating zero. For "C:\a"
  // the substitute has 8 characters, so its length is 16, the print offset 18 and the print length
  // 8. The data length is then 8 + 18 + 8 + 2 = 36, and 44 bytes go to the driver.
  data.substitute_length = static_cast<WORD>(substitute.size() * 2);
  data.print_offset = static_cast<WORD>(data.substitute_length + 2);
  data.print_length = static_cast<WORD>(print.size() * 2);
  std::copy(substitute.begin(), substitute.end(), data.names);
  // One place is skipped for the zero that ends the substitute name, already there because the
  // structure starts zeroed.
  std::copy(print.begin(), print.end(), data.names + substitute.size() + 1);
  data.data_length = static_cast<WORD>(8 + data.print_offset + data.print_length + 2);
  // Opening a directory needs the backup flag. The reparse flag opens the directory itself rather
  // than following it.
  HANDLE handle = CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD returned = 0;
  bool made = handle != INVALID_HANDLE_VALUE &&
              DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, data.data_length + 8, nullptr,
                              0, &returned, nullptr);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  // Done after the handle is closed, so a failed attempt leaves no plain directory where the link
  // should be.
  if (!made) RemoveDirectoryW(Wide(link).c_str());
  return made;
}

HeldFile::HeldFile(const std::string& path) {
  HANDLE handle =
      CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // A failed open returns INVALID_HANDLE_VALUE, not null, so it is filtered out here and held()
  // stays false.
  if (handle != INVALID_HANDLE_VALUE) handle_ = handle;
}

void HeldFile::Release() {
  if (handle_ != nullptr) CloseHandle(handle_);
  // Makes a repeated call harmless, such as the destructor's after an explicit release.
  handle_ = nullptr;
}

#else

namespace {

// `text` quoted for the shell.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

Outcome RunKestril(const std::vector<std::string>& arguments, const std::string& binary,
                   const std::string& prefix) {
  TempDir capture;
  // exec puts the binary in bash's place. A given prefix replaces that word, so it must carry its
  // own exec if one is wanted.
  std::string command = (prefix.empty() ? "exec " : prefix) + ShellQuote(binary);
  for (const std::string& argument : arguments) command.append(" ").append(ShellQuote(argument));
  command.append(" >").append(capture.path()).append("out 2>").append(capture.path()).append("err");
  // The command is quoted a second time because std::system hands it to a shell of its own, which
  // must pass it to bash as a single argument.
  int status = std::system(("bash -c " + ShellQuote(command)).c_str());
  Outcome outcome;
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = ReadBytes(capture.path() + "out");
  outcome.err = ReadBytes(capture.path() + "err");
  return outcome;
}

RunningKestril::RunningKestril(const std::vector<std::string>& arguments) {
  pid_t pid = ::fork();
  // The child never returns to the test code: it becomes the binary, or leaves with 127 when that
  // fails. _exit skips exit handlers and buffered output inherited from the test process.
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>(KESTRIL_BINARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execv(KESTRIL_BINARY, argv.data());
    ::_exit(127);
  }
  pid_ = pid;
}

RunningKestril::~RunningKestril() {
  if (pid_ > 0) Wait();
}

void RunningKestril::Kill() {
  // The check matters because kill with -1 would signal every process the user may signal.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  killed_ = true;
}

int RunningKestril::Wait() {
  int status = 0;
  if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
  // The process is reaped and its id may be reused, so it is forgotten. Later calls to Kill then
  // signal nothing, and Wait returns -1.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool MakeJunction(const std::string&, const std::string&) { return false; }

HeldFile::HeldFile(const std::string&) {}

void HeldFile::Release() {}

#endif  // _WIN32

// Binary mode keeps CR LF as stored. A file that cannot be opened gives an empty string, just like
// an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteBytes(const std::string& path, const std::string& contents) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out << contents;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
#ifdef _WIN32
  // The standard library's listing fails on long paths, even with "\\?\".
  WIN32_FIND_DATAW found;
  std::wstring pattern = FsPath(dir).wstring();
  if (pattern.back() != L'\\') pattern += L'\\';
  HANDLE find = FindFirstFileW((pattern + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) ADD_FAILURE() << "cannot list " << dir;
  // FindFirstFileW has already filled in the first entry, so each pass handles an entry before
  // asking for the next.
  while (find != INVALID_HANDLE_VALUE) {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..")
      names.push_back(Utf16ToUtf8(std::u16string(name.begin(), name.end())));
    if (!FindNextFileW(find, &found)) break;
  }
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
#else
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(dir))) {
    std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
#endif
  // The system lists entries in no promised order. Sorting compares bytes, so "B" comes before
  // "a".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestril::testing
