// Helpers shared by the tests: page trees from file names, an in-memory file
// system that can fail on demand, and temporary directories.
#ifndef KESTRIL_TEST_UTIL_H_
#define KESTRIL_TEST_UTIL_H_

#include <string>
#include <vector>

#include "file_system.h"
#include "memory_file_system.h"
#include "page_tree.h"

namespace kestril::testing {

// The page tree of a directory holding `page_names` + ".htm", with ItemList sorted.
PageTree MakeSortedTree(const std::vector<std::string>& page_names);

// The page of `tree` with this file name; fails the test when there is none.
TFileItem& PageNamed(const PageTree& tree, const std::string& file_name);

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes. path() ends with "/".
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
// "ulimit -f 4; exec "), and captures its output.
Outcome RunKestril(const std::vector<std::string>& arguments,
                   const std::string& binary = KESTRIL_BINARY, const std::string& prefix = "");

// `text` quoted for the shell.
std::string ShellQuote(const std::string& text);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& contents);
// Names of the entries of a real directory, sorted.
std::vector<std::string> DirectoryNames(const std::string& dir);

}  // namespace kestril::testing

#endif  // KESTRIL_TEST_UTIL_H_
