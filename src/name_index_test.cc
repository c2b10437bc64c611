/*
 * Checks the order that sorting gives a page list and the lookups that rest on it. Trees are built
 * from file names by MakeSortedTree, and the expected results show that pages are ordered by the
 * last part of the name, in upper case. The first tests cover the sort and FindFirstItem; the last
 * one covers PageIndex, whose choice of a base class follows from the same order.
 */
#include "name_index.h"

#include <gtest/gtest.h>

#include "page_index.h"
#include "test_util.h"

namespace kestril {
namespace {

std::vector<std::string> FileNames(const std::vector<TFileItem*>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const TFileItem* item : items) names.push_back(item->FileName);
  return names;
}

TEST(NameIndexTest, SortLeavesTheQuicksortOrderInsideRuns) {
  // The three Run pages come out as P_V_C_Run, P_U_B_Run, P_U_A_Run, the reverse of their input
  // order. A stable sort would keep the input order and fail here, although the names would be
  // just as sorted.
  PageTree tree = testing::MakeSortedTree(
      {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_B_Run", "P_V", "P_V_C", "P_V_C_Run"});
  EXPECT_EQ(FileNames(tree.ItemList),
            (std::vector<std::string>{"P_U_A", "P_U_B", "P_V_C", "P", "P_V_C_Run", "P_U_B_Run",
                                      "P_U_A_Run", "P_U", "P_V"}));
  for (size_t i = 0; i < tree.ItemList.size(); ++i) EXPECT_EQ(tree.ItemList[i]->ListIndex, i);
}

TEST(NameIndexTest, FindFirstItem) {
  PageTree tree = testing::MakeSortedTree({"P", "P_Run", "P_x_RUN", "P_y_run", "P_Runner", "P_A"});
  const std::vector<TFileItem*>& items = tree.ItemList;
  int run = FindFirstItem(items, "RUN");
  ASSERT_GE(run, 0);
  EXPECT_EQ(items[static_cast<size_t>(run)]->UpperName, "RUN");
  // A binary search may land anywhere in a run of equal names, so the page before the result must
  // have another name.
  EXPECT_TRUE(run == 0 || items[static_cast<size_t>(run) - 1]->UpperName != "RUN");
  // The sorted names are A, P, RUN, RUN, RUN, RUNNER, so only a result of 2 has RUN two places
  // further on.
  EXPECT_EQ(items[static_cast<size_t>(run) + 2]->UpperName, "RUN");  // a run of three
  EXPECT_EQ(FindFirstItem(items, "A"), 0);
  EXPECT_EQ(FindFirstItem(items, "0"), -1);    // before every name
  EXPECT_EQ(FindFirstItem(items, "ZZZ"), -1);  // after every name
  // Sorts between RUN and RUNNER: being a prefix of a name is not a match.
  EXPECT_EQ(FindFirstItem(items, "RUNNE"), -1);
  EXPECT_EQ(items[static_cast<size_t>(FindFirstItem(items, "RUNNER"))]->FileName, "P_Runner");

  // With one page, both ends of the search range are the same index.
  PageTree single = testing::MakeSortedTree({"Root"});
  EXPECT_EQ(FindFirstItem(single.ItemList, "ROOT"), 0);
  EXPECT_EQ(FindFirstItem(single.ItemList, "OTHER"), -1);
}

TEST(NameIndexTest, BytesAboveAsciiCompareByValue) {
  // As unsigned values 0x7A, 0x7F and 0xC3 ascend. Compared as signed chars, 0xC3 would be
  // negative and sort before "P".
  PageTree tree = testing::MakeSortedTree({"P", "P_\xc3\xa9", "P_z", "P_\x7f"});
  EXPECT_EQ(FileNames(tree.ItemList),
            (std::vector<std::string>{"P", "P_z", "P_\x7f", "P_\xc3\xa9"}));
}

}  // namespace
}  // namespace kestril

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
  // The expected page is looked up in the list instead of being written down, because the order
  // among pages named B is whatever the sort leaves. P_U_B fails the container test and P_X_Y_B
  // the depth test, which leaves P_V_B and P_W_B.
  for (const TFileItem* item : tree.ItemList) {
    if (item->UpperName == "B" && item->OwnerCount == 2 && item->IsContainer()) {
      EXPECT_EQ(found, item);  // the first such page in ItemList order
      break;
    }
  }
  // U does have a member, so it is its depth alone that rules it out.
  EXPECT_EQ(index.FindClassPage("U"), nullptr);  // depth 1
  EXPECT_EQ(index.FindClassPage("Y")->FileName, "P_X_Y");

  PageTree no_members = testing::MakeSortedTree({"P", "P_U", "P_U_B", "P_U_C", "P_U_C_x"});
  PageIndex plain(no_members);
  EXPECT_EQ(plain.FindClassPage("B"), nullptr);  // a class page without members is no base
}

}  // namespace
}  // namespace kestril
