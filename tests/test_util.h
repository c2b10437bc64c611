// Helpers shared by the tests: page trees from file names, an in-memory file
// system that can fail on demand, and temporary directories.
#ifndef KESTRIL_TEST_UTIL_H_
#define KESTRIL_TEST_UTIL_H_

#include <filesystem>
#include <string>
#include <vector>

#include "linking/word_resolver.h"
#include "memory_file_system.h"
#include "os/file_system.h"
#include "os/platform.h"
#include "pages/page_index.h"
#include "pages/page_tree.h"

namespace kestril::testing {

// The page tree of a directory holding `page_names` + ".htm", with ItemList sorted.
PageTree MakeSortedTree(const std::vector<std::string>& page_names);

// The page of `tree` with this file name; fails the test when there is none.
TFileItem& PageNamed(const PageTree& tree, const std::string& file_name);

// The page `core` (a word without its trailing full stop) links to on the
// resolver's current page, or nullptr.
const TFileItem* ResolveCore(WordResolver& resolver, std::string_view core);

// The replacement text of `word` on the resolver's current page: the word
// itself, or a link to the page it names followed by the word's trailing
// full stop.
std::string ResolveWord(WordResolver& resolver, const PageIndex& index, std::string_view word);

// The path separator as a string, for building expected paths.
inline const std::string kSeparator(1, kPathSeparator);

// A path of the standard library from a UTF-8 path, as kestril holds paths.
std::filesystem::path FsPath(const std::string& utf8);

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes. path() ends with the path separator.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What a run of an executable printed and how it ended.
struct Outcome {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the kestril executable (`binary`, the one built, by default) with
// `arguments` through the shell, put after `prefix` (such as
// "ulimit -f 4; exec "), and captures its output. On Windows, where there is
// no such shell and `prefix` must be empty, it is started directly; every
// console line must end with CR LF there (the test fails otherwise), and the
// output is returned with LF line ends like on other systems.
Outcome RunKestril(const std::vector<std::string>& arguments,
                   const std::string& binary = KESTRIL_BINARY, const std::string& prefix = "");

// A kestril process started in the background, its output discarded.
class RunningKestril {
 public:
  explicit RunningKestril(const std::vector<std::string>& arguments);
  ~RunningKestril();
  RunningKestril(const RunningKestril&) = delete;
  RunningKestril& operator=(const RunningKestril&) = delete;
  // Ends the process at once, as a power cut or a kill would.
  void Kill();
  // Waits for the process to end; its exit status, or -1 when it was killed.
  int Wait();

 private:
#ifdef _WIN32
  void* process_ = nullptr;  // the process handle
#else
  int pid_ = -1;  // the process id
#endif
  bool killed_ = false;
};

// Makes `link` a symbolic link to `target`; false where the system cannot
// (Windows without the privilege, Wine).
bool MakeSymlink(const std::string& target, const std::string& link);

// Makes `link` a junction to the directory `target`; false where the system
// cannot (every system but Windows, Wine).
bool MakeJunction(const std::string& target, const std::string& link);

// Keeps a file open without sharing it, as another program (an editor, a
// virus scanner) may on Windows; nothing elsewhere.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != nullptr; }
  void Release();

 private:
  void* handle_ = nullptr;
};

// Whole files and directory listings of a real directory; paths in UTF-8.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& contents);
// Names of the entries of a real directory in UTF-8, sorted.
std::vector<std::string> DirectoryNames(const std::string& dir);

}  // namespace kestril::testing

#endif  // KESTRIL_TEST_UTIL_H_
