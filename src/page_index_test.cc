#include "page_index.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace kestril {
namespace {

TEST(PageIndexTest, BaseClassIsTheFirstClassPageWithMembersInNameOrder) {
  // Three pages named B: one without members, two with; and a B at depth 3.
  PageTree tree =
      testing::MakeSortedTree({"P", "P_U", "P_U_B", "P_V", "P_V_B", "P_V_B_x", "P_W", "P_W_B",
                               "P_W_B_y", "P_X", "P_X_Y", "P_X_Y_B", "P_X_Y_B_z"});
  PageIndex index(tree);
  TFileItem* found = index.FindClassPage("B");
  ASSERT_NE(found, nullptr);
  for (const TFileItem* item : tree.ItemList) {
    if (item->UpperName == "B" && item->OwnerCount == 2 && item->IsContainer()) {
      EXPECT_EQ(found, item);  // the first such page in ItemList order
      break;
    }
  }
  EXPECT_EQ(index.FindClassPage("U"), nullptr);  // depth 1
  EXPECT_EQ(index.FindClassPage("Y")->FileName, "P_X_Y");

  PageTree no_members = testing::MakeSortedTree({"P", "P_U", "P_U_B", "P_U_C", "P_U_C_x"});
  PageIndex plain(no_members);
  EXPECT_EQ(plain.FindClassPage("B"), nullptr);  // a class page without members is no base
}

}  // namespace
}  // namespace kestril
