#include "link_writer.h"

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

TEST(LinkWriterTest, WritesWhatTheIndexWritesWhateverWasLinkedBefore) {
  PageTree tree = ManyPages();
  PageIndex index(tree);
  const TFileItem& first = *tree.TreeOrder[3];
  const TFileItem& same_entry = *tree.TreeOrder[3 + 256];
  const TFileItem& escaped = PageNamed(tree, "P_a&b");
  struct Link {
    const TFileItem* page;
    std::string_view text;
  };
  // Pages linked again, with other texts, after a page that took their entry.
  const Link links[] = {{&first, "M3"},     {&first, "m3"},    {&same_entry, "Other"},
                        {&first, "U.M3"},   {&escaped, "a&b"}, {&escaped, "A"},
                        {&same_entry, "x"}, {&first, ""}};
  LinkWriter writer(index);
  std::string out = "<p>";
  std::string expected = "<p>";
  for (const Link& link : links) {
    writer.Append(out, *link.page, link.text);
    index.AppendLink(expected, *link.page, link.text);
  }
  EXPECT_EQ(out, expected);
  EXPECT_NE(expected.find(R"(<a href="P_a%26b.htm" title="P.a&amp;b">a&b</a>)"), std::string::npos);
}

}  // namespace
}  // namespace kestril
