#include "linking/external_bases.h"

#include <gtest/gtest.h>

namespace kestril {
namespace {

// What several threads note out of order is found by page, and a page no
// thread noted has no base.
TEST(ExternalBasesTest, FindsWhatAnyThreadNoted) {
  ExternalBases bases(3);
  bases.Add(2, 40, "TStream");
  bases.Add(0, 7, "TObject");
  bases.Add(2, 3, "TButton");
  bases.Add(1, 12, "TList");
  bases.Finish();
  const struct {
    uint32_t page;
    std::string_view base;
  } kCases[] = {{3, "TButton"}, {7, "TObject"}, {12, "TList"}, {40, "TStream"},
                {0, ""},        {8, ""},        {41, ""}};
  for (const auto& c : kCases) EXPECT_EQ(bases.Find(c.page), c.base) << c.page;
}

TEST(ExternalBasesTest, EmptyTableNamesNoBase) {
  ExternalBases bases(0);
  bases.Finish();
  EXPECT_EQ(bases.Find(0), "");
}

}  // namespace
}  // namespace kestril
