/*
 * Searches a small sorted tree in which three names differ only in letter case and so share one
 * UpperName, then a list of one page and an empty list.
 */
#include "item_list_search.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace kestril::testing {
namespace {

TEST(ItemListSearchTest, FindsTheFirstPageOfARun) {
  PageTree tree = testing::MakeSortedTree({"P", "P_Run", "P_x_RUN", "P_y_run", "P_Runner", "P_A"});
  const std::vector<TFileItem*>& items = tree.ItemList;
  int run = FindFirstItem(items, "RUN");
  // Fatal, because a miss of -1 would be used as an index below.
  ASSERT_GE(run, 0);
  EXPECT_EQ(items[static_cast<size_t>(run)]->UpperName, "RUN");
  EXPECT_TRUE(run == 0 || items[static_cast<size_t>(run) - 1]->UpperName != "RUN");
  // With just three pages of this name, a match two places on is possible only from the first of
  // them.
  EXPECT_EQ(items[static_cast<size_t>(run) + 2]->UpperName, "RUN");  // a run of three
  EXPECT_EQ(FindFirstItem(items, "A"), 0);
  EXPECT_EQ(FindFirstItem(items, "0"), -1);    // before every name
  EXPECT_EQ(FindFirstItem(items, "ZZZ"), -1);  // after every name
  // Lies between RUN and RUNNER: being the beginning of a name is not a match.
  EXPECT_EQ(FindFirstItem(items, "RUNNE"), -1);
  EXPECT_EQ(items[static_cast<size_t>(FindFirstItem(items, "RUNNER"))]->FileName, "P_Runner");

  PageTree single = testing::MakeSortedTree({"Root"});
  EXPECT_EQ(FindFirstItem(single.ItemList, "ROOT"), 0);
  EXPECT_EQ(FindFirstItem(single.ItemList, "OTHER"), -1);
  EXPECT_EQ(FindFirstItem({}, "ROOT"), -1);
}

}  // namespace
}  // namespace kestril::testing
