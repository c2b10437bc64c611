// Fuzzes the command line: arguments (split at NUL bytes) run kestril on a
// small documentation set in memory. The run must end with an exit status
// from 0 to 3 (2: a usage error, which reads and writes nothing) and write
// only into the directories that exist (the source, destination and program
// directories are among them), never below them.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "run.h"

namespace {

// Like a real file system, creates no file in a directory that does not exist.
class CheckedFileSystem : public kestril::testing::MemoryFileSystem {
 public:
  kestril::Status WriteTemporary(const std::string& target, std::string_view contents,
                                 std::optional<kestril::Permissions> permissions,
                                 std::unique_ptr<kestril::PendingFile>* file) override {
    size_t slash = target.rfind('/');
    if (slash == std::string::npos || !IsDirectory(target.substr(0, slash + 1))) {
      return kestril::Status::FromErrno("write", target, ENOENT);
    }
    return MemoryFileSystem::WriteTemporary(target, contents, permissions, file);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  CheckedFileSystem fs;
  for (const char* dir : {"docs/", "out/", "prog/"}) fs.AddDirectory(dir);
  fs.AddFile("docs/P.htm", "<title>x</title>See U and U.Run.\n");
  fs.AddFile("docs/P_U.htm", "Run <a href=x>Run</a>\r\n");
  fs.AddFile("docs/P_U_Run.htm", "P.U\n");
  fs.AddFile("docs/logo.gif", "GIF");
  fs.AddFile("prog/ignore.txt", "# words\nRun\n  u  \n");
  fs.AddFile("prog/base.json",
             "{\"kestril_report\": 2, \"files\": [\"P_U_Run.htm\", \"P.htm\"], "
             "\"candidate_sets\": [[0]], \"ambiguous\": [{\"word\": \"Run\", "
             "\"candidate_set\": 0, \"linked_to\": null, \"pages\": [[1, 1]]}]}");
  std::ostringstream console, errors;
  kestril::RunEnvironment env{&fs, &console, "prog/", 2, nullptr};
  kestril::Status status = kestril::Run(arguments, env);
  int exit_status = kestril::ExitStatusOf(status, errors);
  if (exit_status < 0 || exit_status > 3) std::abort();
  if (exit_status == 2 && fs.files().size() != 6) std::abort();  // nothing written
  for (const auto& [path, contents] : fs.files()) {
    size_t slash = path.find('/');
    std::string dir = path.substr(0, slash + 1);
    if (dir != "docs/" && dir != "out/" && dir != "prog/") std::abort();
    if (path.find('/', slash + 1) != std::string::npos) std::abort();
  }
  return 0;
}
