/*
 * Pins the order SortItemList gives small trees, both between different names and inside runs of
 * equal ones. File names are compared because the last parts repeat.
 */
#include "pages/item_list_order.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace kestril {
namespace {

std::vector<std::string> FileNames(const std::vector<TFileItem*>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const TFileItem* item : items) names.emplace_back(item->FileName);
  return names;
}

TEST(ItemListOrderTest, SortLeavesTheQuicksortOrderInsideRuns) {
  PageTree tree = testing::MakeSortedTree(
      {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_B_Run", "P_V", "P_V_C", "P_V_C_Run"});
  // The three Run pages tie by name, and breaking ties by file name would put P_U_A_Run first, not
  // last.
  EXPECT_EQ(FileNames(tree.ItemList),
            (std::vector<std::string>{"P_U_A", "P_U_B", "P_V_C", "P", "P_V_C_Run", "P_U_B_Run",
                                      "P_U_A_Run", "P_U", "P_V"}));
  for (size_t i = 0; i < tree.ItemList.size(); ++i) EXPECT_EQ(tree.ItemList[i]->ListIndex, i);
}

TEST(ItemListOrderTest, BytesAboveAsciiCompareByValue) {
  // As signed chars 0xC3 would be negative and sort first; as unsigned it follows 0x7F.
  PageTree tree = testing::MakeSortedTree({"P", "P_\xc3\xa9", "P_z", "P_\x7f"});
  EXPECT_EQ(FileNames(tree.ItemList),
            (std::vector<std::string>{"P", "P_z", "P_\x7f", "P_\xc3\xa9"}));
}

}  // namespace
}  // namespace kestril
