#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <csignal>

#include "os/platform.h"

namespace kestril {

void SetUpProcess() {
  // A write past a file size limit must fail like any other write, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);
  // A closed pipe on standard output is an output failure like a full disk:
  // reported, with exit status 1, rather than a silent death.
  std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool ErrorStreamIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

void WriteToErrorStream(std::string_view text) {
  (void)!::write(STDERR_FILENO, text.data(), text.size());
}

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

std::string LocalDateAndTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[128] = "";
  char time[128] = "";
  std::strftime(date, sizeof date, "%x", &local);
  std::strftime(time, sizeof time, "%X", &local);
  return std::string(date) + " " + time;
}

char* AllocateLargeBlock(size_t size) {
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  // Huge pages where the system offers them: far fewer faults and TLB misses.
  ::madvise(data, size, MADV_HUGEPAGE);
  return static_cast<char*>(data);
}

void FreeLargeBlock(char* block, size_t size) { ::munmap(block, size); }

}  // namespace kestril
