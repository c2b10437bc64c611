#include "base/range_min.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kestril {
namespace {

// Every range of arrays around the block size and its multiples, against a
// plain scan: partial blocks at either end, whole blocks only, and ranges
// inside one block.
TEST(RangeMinTest, EveryRangeGivesItsSmallestValue) {
  std::mt19937 random(7);
  for (size_t size : {1, 2, 7, 8, 9, 15, 16, 17, 31, 64, 65, 200}) {
    std::vector<uint32_t> values(size);
    for (uint32_t& value : values) value = random() % 1000;
    RangeMin range_min(values);
    for (size_t lo = 0; lo < size; ++lo) {
      for (size_t hi = lo + 1; hi <= size; ++hi) {
        uint32_t expected = values[lo];
        for (size_t i = lo; i < hi; ++i) expected = std::min(expected, values[i]);
        ASSERT_EQ(range_min.Min(lo, hi), expected) << size << " [" << lo << ", " << hi << ")";
      }
    }
  }
}

}  // namespace
}  // namespace kestril
