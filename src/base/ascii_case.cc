#include "base/ascii_case.h"

#include <cstring>

namespace kestril {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Eight bytes folded at once: a byte below 128 whose low seven bits lie in
// a to z loses 0x20, every other byte stays.
uint64_t FoldEight(uint64_t bytes) {
  uint64_t low7 = bytes & (0x7F * kOnes);
  uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // high bit set where >= 'a'
  uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit set where > 'z'
  uint64_t lower = from_a & ~past_z & ~bytes & (0x80 * kOnes);
  return bytes - (lower >> 2);
}

template <typename Word>
Word Load(const char* at) {
  Word bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// The `size` (1 to 8) bytes at `at` in one number, some of them twice when
// fewer than eight: each byte lands where the same size always puts it.
uint64_t LoadUpTo8(const char* at, size_t size) {
  if (size == 8) return Load<uint64_t>(at);
  if (size >= 4) return Load<uint32_t>(at) | uint64_t{Load<uint32_t>(at + size - 4)} << 32;
  if (size >= 2) return Load<uint16_t>(at) | uint64_t{Load<uint16_t>(at + size - 2)} << 16;
  return static_cast<unsigned char>(*at);
}

}  // namespace

bool FoldsTo(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    if (FoldEight(Load<uint64_t>(text.data() + at)) != Load<uint64_t>(upper.data() + at)) {
      return false;
    }
  }
  size_t rest = text.size() - at;
  return rest == 0 ||
         FoldEight(LoadUpTo8(text.data() + at, rest)) == LoadUpTo8(upper.data() + at, rest);
}

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(AsciiFold(c));
  return upper;
}

}  // namespace kestril
