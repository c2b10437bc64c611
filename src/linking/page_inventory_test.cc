/*
 * Writes the inventory of a small tree, reads it back through ParseInventory and compares the
 * entries, so what counts is what a reader gets rather than the bytes, and separately checks the
 * project name taken from a path.
 */
#include "linking/page_inventory.h"

#include <gtest/gtest.h>

#include "linking/inventory.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::MakeSortedTree;

TEST(PageInventoryTest, EveryPageByItsDottedNameRoleAndLinkTarget) {
  PageTree tree =
      MakeSortedTree({"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_C", "P_U_C_D", "P_a b#1"});
  PageIndex index(tree);
  std::vector<InventoryEntry> read;
  Status status = ParseInventory(PageInventory(tree, index, "docs"), "objects.inv",
                                 [&read](const InventoryEntry& entry) { read.push_back(entry); });
  ASSERT_TRUE(status.ok()) << status.message();
  struct Expected {
    const char* name;
    const char* role;
    const char* uri;
  };
  // Tree order is not byte order: "a b#1" is given last above yet comes before "U". Its link
  // escapes the #, which would otherwise begin a fragment.
  const Expected expected[] = {
      {"P", "container", "P.htm"},
      {"P.a b#1", "leaf", "P_a%20b%231.htm"},
      {"P.U", "container", "P_U.htm"},
      {"P.U.A", "class", "P_U_A.htm"},
      {"P.U.A.Run", "leaf", "P_U_A_Run.htm"},
      {"P.U.B", "leaf", "P_U_B.htm"},  // no member: nothing can inherit from it
      {"P.U.C", "class", "P_U_C.htm"},
      {"P.U.C.D", "leaf", "P_U_C_D.htm"},
  };
  // Stops on a different count, since the loop indexes expected by read's size.
  ASSERT_EQ(read.size(), std::size(expected));
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, expected[i].name);
    EXPECT_EQ(read[i].domain, "kestril");
    EXPECT_EQ(read[i].role, expected[i].role) << read[i].name;
    EXPECT_EQ(read[i].priority, "1");
    EXPECT_EQ(read[i].uri, expected[i].uri);
    EXPECT_EQ(read[i].display_name, "-");
  }
}

TEST(PageInventoryTest, TheProjectIsTheSourceDirectorysName) {
  // Trailing slashes don't count, even two; a path of only dots and slashes gets the fallback.
  const std::pair<const char*, const char*> cases[] = {
      {"docs/", "docs"}, {"/srv/api/docs", "docs"}, {"docs//", "docs"},
      {"./", "Demo"},    {"../", "Demo"},           {"/", "Demo"},
  };
  for (const auto& [dir, project] : cases) EXPECT_EQ(InventoryProject(dir, "Demo"), project) << dir;
}

}  // namespace
}  // namespace kestril
