#include "linking/qualified_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pages/page_tree.h"

namespace kestril {
namespace {

// Distinct pages to remember, made as they are first asked for.
const TFileItem* Page(size_t n) {
  static std::vector<std::unique_ptr<TFileItem>> pages;
  while (pages.size() <= n) pages.push_back(std::make_unique<TFileItem>("P", nullptr));
  return pages[n].get();
}

TEST(QualifiedCacheTest, FindsWhatWasInsertedByRunAndQualifier) {
  QualifiedCache cache;
  EXPECT_EQ(cache.Find(0, "A"), nullptr);
  // Many entries, so that the table grows several times; qualifiers that are
  // prefixes of each other and the same qualifier under different runs.
  for (uint32_t run = 0; run < 50; ++run) {
    for (size_t i = 0; i < 200; ++i) {
      std::string qualifier(i % 7 + 1, static_cast<char>('A' + i / 7));
      cache.Insert(run, qualifier,
                   {i == 3 ? nullptr : Page(size_t{run} * 200 + i), i % 2 == 0, nullptr});
    }
  }
  for (uint32_t run = 0; run < 50; ++run) {
    for (size_t i = 0; i < 200; ++i) {
      std::string qualifier(i % 7 + 1, static_cast<char>('A' + i / 7));
      const QualifiedChoice* found = cache.Find(run, qualifier);
      ASSERT_NE(found, nullptr) << run << " " << qualifier;
      EXPECT_EQ(found->target, i == 3 ? nullptr : Page(size_t{run} * 200 + i));
      EXPECT_EQ(found->tied, i % 2 == 0);
    }
  }
  EXPECT_EQ(cache.Find(50, "A"), nullptr);
  EXPECT_EQ(cache.Find(0, "AAAAAAAA"), nullptr);
}

TEST(QualifiedCacheTest, StartsAfreshWhenFull) {
  QualifiedCache cache;
  const size_t last = QualifiedCache::kMaxEntries;
  for (size_t i = 0; i <= last; ++i) {
    cache.Insert(static_cast<uint32_t>(i), "Q", {i == last ? Page(0) : nullptr, false, nullptr});
  }
  EXPECT_EQ(cache.Find(0, "Q"), nullptr);
  ASSERT_NE(cache.Find(static_cast<uint32_t>(last), "Q"), nullptr);
  EXPECT_EQ(cache.Find(static_cast<uint32_t>(last), "Q")->target, Page(0));
}

}  // namespace
}  // namespace kestril
