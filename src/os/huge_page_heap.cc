#include "os/huge_page_heap.h"

#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>
#endif

namespace kestril {

std::optional<std::string> HugePageHeapTunables(std::optional<std::string_view> tunables,
                                                std::string_view thp_enabled) {
  if (thp_enabled.find("[madvise]") == std::string_view::npos) return std::nullopt;
  std::string value(tunables.value_or(""));
  if (value.find(kHugePageHeapTunable) != std::string::npos) return std::nullopt;
  if (!value.empty()) value += ':';
  value.append(kHugePageHeapTunable).append("=1");
  return value;
}

#if defined(__linux__) && defined(__GLIBC__)

namespace {

// The first line of /sys/kernel/mm/transparent_hugepage/enabled, or "".
std::string TransparentHugePagesSetting() {
  int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char text[256];
  ssize_t size = ::read(fd, text, sizeof text);
  ::close(fd);
  return size > 0 ? std::string(text, static_cast<size_t>(size)) : "";
}

// Whether the system started this program through its loader, and not the
// loader named on a command line (`ld.so ./kestril ...`, where the system
// knows of no loader): only then does /proc/self/exe start this program
// again with its own arguments.
bool StartedDirectly() { return ::getauxval(AT_BASE) != 0; }

}  // namespace

void StartWithHugePageHeap(char** argv) {
  if (!StartedDirectly()) return;
  const char* set = std::getenv("GLIBC_TUNABLES");
  std::optional<std::string> given;
  if (set) given = set;
  std::optional<std::string> value = HugePageHeapTunables(given, TransparentHugePagesSetting());
  if (!value || ::setenv("GLIBC_TUNABLES", value->c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again (no /proc, say): the run goes on as it was given.
  if (given) {
    ::setenv("GLIBC_TUNABLES", given->c_str(), 1);
  } else {
    ::unsetenv("GLIBC_TUNABLES");
  }
}

#else

void StartWithHugePageHeap(char**) {}

#endif

}  // namespace kestril
