// An allocator for tables that grow large: a report's tables reach megabytes,
// and where every small page costs a fault of its own, a huge page saves
// hundreds of them.
#ifndef KESTRIL_OS_LARGE_ALLOCATOR_H_
#define KESTRIL_OS_LARGE_ALLOCATOR_H_

#include <cstddef>
#include <new>
#include <vector>

#include "os/platform.h"

namespace kestril {

// Whole huge pages: a block from AllocateLargeBlock of this size or a
// multiple of it lies on huge pages from end to end.
inline constexpr size_t kLargeBlockUnit = size_t{2} << 20;

// The bytes AllocateLargeBlock is asked for to hold `bytes`, or 0 when they
// are few enough for the heap.
inline size_t LargeBlockBytes(size_t bytes) {
  if (bytes < kLargeBlockUnit) return 0;
  return (bytes + kLargeBlockUnit - 1) / kLargeBlockUnit * kLargeBlockUnit;
}

// Allocations of a huge page or more come from AllocateLargeBlock, in whole
// huge pages; smaller ones from the heap. Throws std::bad_alloc when there is
// no memory, as the standard allocator does.
template <typename T>
class LargeAllocator {
 public:
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT(google-explicit-constructor)

  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    size_t large = LargeBlockBytes(count * sizeof(T));
    if (large == 0) return std::allocator<T>().allocate(count);
    char* block = AllocateLargeBlock(large);
    if (block == nullptr) throw std::bad_alloc();
    return reinterpret_cast<T*>(block);
  }
  void deallocate(T* data, size_t count) {
    size_t large = LargeBlockBytes(count * sizeof(T));
    if (large == 0) {
      std::allocator<T>().deallocate(data, count);
    } else {
      FreeLargeBlock(reinterpret_cast<char*>(data), large);
    }
  }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

// A vector whose room, once it is large, lies on huge pages.
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace kestril

#endif  // KESTRIL_OS_LARGE_ALLOCATOR_H_
