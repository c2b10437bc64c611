// A hash of names taken after case folding, so that a word of any case finds
// the pages of its name.
#ifndef KESTRIL_PAGES_NAME_HASH_H_
#define KESTRIL_PAGES_NAME_HASH_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii_case.h"

namespace kestril {

// The hash of `name` folded, read eight bytes at a time: a page's words are
// hashed once each, so it costs a few steps per word rather than one per byte.
// Each step multiplies and folds the high half into the low one, so that
// its low bits pick a slot and its high bits a filter's bits.
inline uint64_t NameHash(std::string_view name) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  auto mix = [](uint64_t h, uint64_t bytes) {
    h = (h ^ bytes) * kMultiplier;
    return h ^ (h >> 32);
  };
  const char* bytes = name.data();
  size_t size = name.size();
  uint64_t h = size * 0xC2B2AE3D27D4EB4Full;
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t eight;
    std::memcpy(&eight, bytes + at, 8);
    h = mix(h, FoldEight(eight));
  }
  if (at < size) h = mix(h, FoldEight(LoadUpTo8(bytes + at, size - at)));
  return h;
}

}  // namespace kestril

#endif  // KESTRIL_PAGES_NAME_HASH_H_
