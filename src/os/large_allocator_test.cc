#include "os/large_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace kestril {
namespace {

// Every byte asked for can be written and read back, on either side of a
// huge page, and is given back the way it came.
TEST(LargeAllocatorTest, GivesAllTheBytesAskedForOnEitherSideOfAHugePage) {
  const size_t sizes[] = {
      1, 4096, kLargeBlockUnit - 1, kLargeBlockUnit, kLargeBlockUnit + 1, 3 * kLargeBlockUnit + 5};
  LargeAllocator<char> allocator;
  for (size_t size : sizes) {
    char* bytes = allocator.allocate(size);
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0x5A, size);
    EXPECT_EQ(bytes[0], 0x5A) << size;
    EXPECT_EQ(bytes[size - 1], 0x5A) << size;
    allocator.deallocate(bytes, size);
  }
}

// A table that grows from the heap onto huge pages keeps what it holds.
TEST(LargeAllocatorTest, AVectorKeepsItsValuesAsItGrowsOntoHugePages) {
  LargeVector<uint64_t> values;
  constexpr uint64_t kCount = 3 * kLargeBlockUnit / sizeof(uint64_t);
  for (uint64_t i = 0; i < kCount; ++i) values.push_back(i * 7);
  for (uint64_t i = 0; i < kCount; ++i) ASSERT_EQ(values[i], i * 7) << i;
}

}  // namespace
}  // namespace kestril
