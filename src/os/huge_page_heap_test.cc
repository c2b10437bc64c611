#include "os/huge_page_heap.h"

#include <gtest/gtest.h>

namespace kestril {
namespace {

TEST(HugePageHeapTest, TheSettingIsAddedOnlyWhereItChangesTheHeapAndTheUserLeftItOpen) {
  constexpr std::string_view kMadvise = "always [madvise] never\n";
  struct Case {
    std::optional<std::string_view> tunables;
    std::string_view thp_enabled;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, kMadvise, "glibc.malloc.hugetlb=1"},
      {"", kMadvise, "glibc.malloc.hugetlb=1"},
      // The user's other settings are kept.
      {"glibc.malloc.arena_max=2", kMadvise, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      // The user's own choice stands, and a program started again with the
      // setting is not started again.
      {"glibc.malloc.hugetlb=0", kMadvise, std::nullopt},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", kMadvise, std::nullopt},
      // Huge pages everywhere already, never, or no such system setting.
      {std::nullopt, "[always] madvise never\n", std::nullopt},
      {std::nullopt, "always madvise [never]\n", std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HugePageHeapTunables(c.tunables, c.thp_enabled), c.expected)
        << (c.tunables ? *c.tunables : "(unset)") << " / " << c.thp_enabled;
  }
}

}  // namespace
}  // namespace kestril
