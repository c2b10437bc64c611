#include "pages/page_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The owners a qualifier names are those whose dotted names end with it
// (or are it), however many there are of them.
TEST(PageIndexTest, OwnersEndingWithFindsEveryOwnerAndNoOther) {
  std::vector<std::string> names = {"P", "P_X", "P_X_A1", "P_X_A1_Run", "P_X_A3", "P_X_A3_Run"};
  for (int i = 1; i <= 40; ++i) {
    std::string owner = "P_A" + std::to_string(i);
    names.push_back(owner);
    names.push_back(owner + "_Run");
  }
  // Long owners, in mixed case, whose names share long ends and differ in
  // any of the blocks of eight that are compared at once.
  for (std::string owner :
       {"P_PresentationControls", "P_PresentationControlsU1", "P_PresentationControlsU12",
        "P_XPresentationControls", "P_Xresentationcontrols", "P_X_PresentationControls"}) {
    names.push_back(owner);
    names.push_back(owner + "_Run");
  }
  PageTree tree = testing::MakeSortedTree(names);
  PageIndex index(tree);
  const NameRun& run = *index.FindRun("RUN");
  for (std::string upper : {"A1",
                            "1",
                            "P.A1",
                            "X.A1",
                            "A3",
                            "A",
                            "",
                            "P",
                            "ZZ",
                            "P.X.A3",
                            ".A1",
                            "A40",
                            "0",
                            "P.A41",
                            "PRESENTATIONCONTROLS",
                            "NTATIONCONTROLS",
                            "P.PRESENTATIONCONTROLS",
                            "XPRESENTATIONCONTROLS",
                            "CONTROLSU1",
                            "PRESENTATIONCONTROLSU12",
                            "X.PRESENTATIONCONTROLS",
                            "RESENTATIONCONTROLS",
                            "P.X.PRESENTATIONCONTROLS"}) {
    for (OwnerMatch match : {OwnerMatch::kSuffix, OwnerMatch::kWhole}) {
      auto [lo, hi] = index.OwnersEndingWith(run, upper, match);
      for (size_t k = 0; k < run.owners_by_suffix.size(); ++k) {
        std::string owner = AsciiUpperCase(run.owners_by_suffix[k]);
        bool named = match == OwnerMatch::kWhole ? owner == upper : owner.ends_with(upper);
        EXPECT_EQ(named, k >= lo && k < hi) << upper << " " << owner;
      }
    }
  }
}

// Short names are compared where the table keeps them, long ones elsewhere:
// either way only the whole name, in any case, finds its pages, even when
// the word's hash is that of a name in the table (as it can be by chance).
TEST(PageIndexTest, FindRunMatchesWholeNamesOfEverySize) {
  const std::string a21(21, 'a');
  const std::string a22(22, 'a');
  const std::string a40(40, 'a');
  PageTree tree = testing::MakeSortedTree(
      {"P", "P_Run", "P_" + a21, "P_" + a22, "P_" + a22 + "b", "P_" + a40, "P_caf\xc3\xa9"});
  PageIndex index(tree);
  struct Case {
    std::string word;
    std::string hashed;  // the name whose hash the word is looked up with
    std::string found;   // the UpperName of the run found, or "" for none
  };
  const Case cases[] = {
      {"Run", "RUN", "RUN"},
      {"rUN", "run", "RUN"},
      {"Ru", "Run", ""},
      {"Runs", "Run", ""},
      {"Rum", "Run", ""},
      {a21, a21, AsciiUpperCase(a21)},
      {a22, a22, AsciiUpperCase(a22)},
      {a21 + "b", a22, ""},
      {a22 + "B", a22 + "b", AsciiUpperCase(a22 + "b")},
      {a22 + "c", a22 + "b", ""},  // the first 22 bytes alike
      {a22, a22 + "b", ""},
      {a40, a40, AsciiUpperCase(a40)},
      {a40 + "a", a40, ""},
      {std::string(39, 'a') + "b", a40, ""},
      {"CAF\xc3\xa9", "caf\xc3\xa9", "CAF\xc3\xa9"},
      {"caf\xc3\x89", "caf\xc3\xa9", ""},  // bytes beyond ASCII are not folded
  };
  for (const Case& c : cases) {
    const NameRun* run = index.FindRun(c.word, NameHash(c.hashed));
    std::string found = run ? index.Item(run->first)->UpperName : "";
    EXPECT_EQ(found, c.found) << c.word;
  }
}

}  // namespace
}  // namespace kestril
