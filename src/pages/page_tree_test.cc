/*
 * Builds page trees from short lists of file names and compares the outcome as text. Build puts a
 * list behind the shared pointer that BuildPageTree takes, and Describe flattens TreeOrder into
 * one line per page, so one comparison checks a whole hierarchy. Creating and freeing are checked
 * through the lines they leave in a trace, which is null where only the tree matters.
 */
#include "pages/page_tree.h"

#include <gtest/gtest.h>

#include "pages/page_names.h"

namespace kestril {
namespace {

PageTree Build(FileList files, std::vector<std::string>* trace) {
  return BuildPageTree(std::make_shared<const FileList>(std::move(files)), trace);
}

// The last number is the index just past the page's subtree in TreeOrder: P_U_A at index 2, with
// one page below it, gives 4.
std::vector<std::string> Describe(const PageTree& tree) {
  std::vector<std::string> lines;
  for (const TFileItem* page : tree.TreeOrder) {
    lines.push_back(std::string(page->FileName) + (page->IsContainer() ? " container " : " item ") +
                    QualifiedName(*page) + " " + std::to_string(page->OwnerCount) + " " +
                    std::to_string(page->SubtreeEnd));
  }
  return lines;
}

TEST(PageTreeTest, BuildsTheHierarchyOfTheNames) {
  struct Case {
    FileList files;
    std::vector<std::string> tree;
  };
  // The last case has no P_U, so P_U_A hangs directly under P and is named P.A, not P.U.A.
  const Case cases[] = {
      {{"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_V"},
       {"P container P 0 6", "P_U container P.U 1 5", "P_U_A container P.U.A 2 4",
        "P_U_A_Run item P.U.A.Run 3 4", "P_U_B item P.U.B 2 5", "P_V item P.V 1 6"}},
      {{"P"}, {"P container P 0 1"}},
      {{"a", "a_x", "b"}, {"a container a 0 2", "a_x item a.x 1 2"}},
      {{"P", "P_U_A"}, {"P container P 0 2", "P_U_A item P.A 1 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(Build(c.files, nullptr)), c.tree);
}

TEST(PageTreeTest, TraceOfCreatingAndFreeing) {
  std::vector<std::string> trace;
  PageTree tree = Build({"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_V"}, &trace);
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "   [P] create, name=P, ownercount=0, no owner",
                       "    [P_U] create, name=U, ownercount=1, owner=P",
                       "     [P_U_A] create, name=A, ownercount=2, owner=U",
                       "      [P_U_A_Run] create, name=Run, ownercount=3, owner=A",
                       "     [P_U_B] create, name=B, ownercount=2, owner=U",
                       "    [P_V] create, name=V, ownercount=1, owner=P",
                   }));
  trace.clear();
  FreePageTree(tree, &trace);
  // Pages that own no others leave no line when freed.
  EXPECT_EQ(trace,
            (std::vector<std::string>{"   [P] destroy item list", "    [P_U] destroy item list",
                                      "     [P_U_A] destroy item list"}));

  trace.clear();
  PageTree two = Build({"Q", "Q_A", "Q_A_x", "Q_B", "Q_B_C", "Q_B_C_y"}, nullptr);
  FreePageTree(two, &trace);
  // An owner comes before its subtree, but siblings run in reverse: Q_B and all below it precede
  // Q_A.
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "   [Q] destroy item list", "    [Q_B] destroy item list",
                       "     [Q_B_C] destroy item list", "    [Q_A] destroy item list"}));
}

TEST(PageTreeTest, LongFileNamesAreCut) {
  std::string long_name = "P_" + std::string(300, 'x');
  PageTree tree = Build({"P", long_name}, nullptr);
  // The name has 302 characters; its owner P takes index 0.
  EXPECT_EQ(tree.TreeOrder[1]->FileName.size(), 255u);
}

}  // namespace
}  // namespace kestril
