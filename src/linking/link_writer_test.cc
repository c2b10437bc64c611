#include "linking/link_writer.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace kestril {
namespace {

using testing::MakeSortedTree;
using testing::PageNamed;

// More pages than the writer keeps tags for, so that some share an entry.
PageTree ManyPages() {
  std::vector<std::string> names = {"P", "P_U", "P_a&b"};
  for (int i = 0; i < 600; ++i) names.push_back("P_U_M" + std::to_string(i));
  return MakeSortedTree(names);
}

TEST(LinkWriterTest, WritesEachPagesTagWhateverWasLinkedBefore) {
  PageTree tree = ManyPages();
  PageIndex index(tree);
  LinkHeads heads(index);
  const TFileItem& first = PageNamed(tree, "P_U_M3");
  const TFileItem* same_entry = nullptr;  // a page that takes the writer's entry of `first`
  for (const TFileItem* page : tree.TreeOrder) {
    if (page != &first && page->TreeIndex % 256 == first.TreeIndex % 256) same_entry = page;
  }
  ASSERT_NE(same_entry, nullptr);
  std::string same_head = "<a href=\"" + std::string(same_entry->FileName) + ".htm\" title=\"P.U." +
                          std::string(same_entry->Name) + "\">";
  const TFileItem& escaped = PageNamed(tree, "P_a&b");
  struct Link {
    const TFileItem* page;
    std::string_view text;
    std::string expected;
  };
  // Pages linked again, with other texts, after a page that took their entry.
  const std::string kFirst = R"(<a href="P_U_M3.htm" title="P.U.M3">)";
  const std::string kEscaped = R"(<a href="P_a%26b.htm" title="P.a&amp;b">)";
  const Link links[] = {
      {&first, "M3", kFirst + "M3</a>"},
      {&first, "m3", kFirst + "m3</a>"},
      {same_entry, "Other", same_head + "Other</a>"},
      {&first, "U.M3", kFirst + "U.M3</a>"},
      {&escaped, "a&b", kEscaped + "a&b</a>"},
      {&escaped, "A", kEscaped + "A</a>"},
      {same_entry, "x", same_head + "x</a>"},
      {&first, "", kFirst + "</a>"},
  };
  LinkWriter writer(heads);
  for (const Link& link : links) {
    std::string out = "<p>";
    writer.Append(out, *link.page, link.text);
    EXPECT_EQ(out, "<p>" + link.expected);
  }
}

}  // namespace
}  // namespace kestril
