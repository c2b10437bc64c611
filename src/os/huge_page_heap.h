// Putting the heap on huge pages. Where every small page a process touches
// costs a fault of its own, as on virtual machines, a large run's heap
// costs tens of thousands of them, and its first touches of memory a tenth
// of its time; in huge pages, a few hundred.
#ifndef KESTRIL_OS_HUGE_PAGE_HEAP_H_
#define KESTRIL_OS_HUGE_PAGE_HEAP_H_

#include <optional>
#include <string>
#include <string_view>

namespace kestril {

// The C library's setting that has its allocator ask for huge pages.
inline constexpr std::string_view kHugePageHeapTunable = "glibc.malloc.hugetlb";

// The value for the GLIBC_TUNABLES environment variable that adds the
// setting to `tunables` (the variable's value, when it is set), or nothing
// when the heap is to stay as it is: the user has chosen either way, or the
// system's transparent huge pages (`thp_enabled`, as its
// /sys/kernel/mm/transparent_hugepage/enabled reads: "always [madvise]
// never") are used only where asked for, the one case the setting changes.
std::optional<std::string> HugePageHeapTunables(std::optional<std::string_view> tunables,
                                                std::string_view thp_enabled);

// Before anything else runs: on Linux with the GNU C library, when
// HugePageHeapTunables gives a value, starts the program again at once with
// the same `argv` and the variable set to it; the allocator reads it only
// at start. Returns, changing nothing, everywhere else, when a loader was
// started with the program's name (`ld.so ./kestril ...`), and when the
// program cannot be started again.
void StartWithHugePageHeap(char** argv);

}  // namespace kestril

#endif  // KESTRIL_OS_HUGE_PAGE_HEAP_H_
