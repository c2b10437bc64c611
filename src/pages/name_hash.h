// A hash of names that is blind to case, so that a word of any case finds
// the pages of its name.
#ifndef KESTRIL_PAGES_NAME_HASH_H_
#define KESTRIL_PAGES_NAME_HASH_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii_case.h"

namespace kestril {

namespace internal {

// Eight bytes with the bit that tells a lower-case letter from its upper
// case cleared in each: names that fold alike give the same bytes. So do a
// few that do not (such as "[" and "{"), which costs only a comparison
// more: every user of the hash compares the names it finds.
constexpr uint64_t CaseBlind(uint64_t bytes) { return bytes & ~(0x20 * 0x0101010101010101ull); }

// Each step multiplies and folds the high half into the low one, so that
// its low bits pick a slot and its high bits a filter's bits.
inline uint64_t MixName(uint64_t h, uint64_t bytes) {
  h = (CaseBlind(bytes) ^ h) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

inline uint64_t NameHashSeed(size_t size) { return size * 0xC2B2AE3D27D4EB4Full; }

template <typename T>
uint64_t LoadAt(const char* at) {
  T bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

}  // namespace internal

// The hash of `name`, case blind: its size, then its bytes eight at a time,
// the last of them filled up with zeros. A page's words are hashed once
// each, so it costs a few steps per word rather than one per byte.
inline uint64_t NameHash(std::string_view name) {
  const char* bytes = name.data();
  size_t size = name.size();
  uint64_t h = internal::NameHashSeed(size);
  size_t at = 0;
  for (; at + 8 <= size; at += 8) h = internal::MixName(h, internal::LoadAt<uint64_t>(bytes + at));
  if (at < size) h = internal::MixName(h, LoadPadded(bytes + at, size - at));
  return h;
}

// NameHash(text.substr(from, to - from)). Where the text has eight bytes up
// to `to`, as it has for every word but the first few bytes of a page, the
// last bytes of the name are read as the end of those eight: no step
// depends on how many there are.
inline uint64_t NameHashIn(std::string_view text, size_t from, size_t to) {
  const char* bytes = text.data();
  uint64_t h = internal::NameHashSeed(to - from);
  size_t at = from;
  for (; to - at > 8; at += 8) h = internal::MixName(h, internal::LoadAt<uint64_t>(bytes + at));
  if (at == to) return h;  // an empty name
  size_t rest = to - at;   // 1 to 8
  uint64_t last = to >= 8 ? internal::LoadAt<uint64_t>(bytes + to - 8) >> 8 * (8 - rest)
                          : LoadPadded(bytes + at, rest);
  return internal::MixName(h, last);
}

}  // namespace kestril

#endif  // KESTRIL_PAGES_NAME_HASH_H_
