// The one case folding of kestril: page names, words, tag names and option
// letters compare with the letters a to z folded to A to Z and every other
// byte as it is. The word scanner's table and the name hash fold through
// AsciiFold, so that a word always finds the pages of its name.
#ifndef KESTRIL_BASE_ASCII_CASE_H_
#define KESTRIL_BASE_ASCII_CASE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestril {

// The byte with a-z changed to A-Z.
constexpr unsigned char AsciiFold(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return static_cast<unsigned>(u - 'a') < 26u ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// True when `a` and `b` are equal once folded.
inline bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiFold(a[i]) != AsciiFold(b[i])) return false;
  }
  return true;
}

// Eight bytes folded at once, as AsciiFold folds each: a byte below 128
// whose low seven bits lie in a to z loses 0x20, every other byte stays.
constexpr uint64_t FoldEight(uint64_t bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t low7 = bytes & (0x7F * kOnes);
  uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // high bit set where >= 'a'
  uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit set where > 'z'
  uint64_t lower = from_a & ~past_z & ~bytes & (0x80 * kOnes);
  return bytes - (lower >> 2);
}

// The `size` (1 to 8) bytes at `at`, the first in the lowest byte, with
// zeros above them. Reads no byte outside them.
inline uint64_t LoadPadded(const char* at, size_t size) {
  auto load = [at](size_t offset, auto word) {
    std::memcpy(&word, at + offset, sizeof word);
    return uint64_t{word};
  };
  if (size == 8) return load(0, uint64_t{});
  if (size >= 4) return load(0, uint32_t{}) | load(size - 4, uint32_t{}) << 8 * (size - 4);
  if (size >= 2) return load(0, uint16_t{}) | load(size - 2, uint16_t{}) << 8 * (size - 2);
  return static_cast<unsigned char>(*at);
}

// True when `text` folded is `upper`, which is folded already. Compares
// eight bytes at a time; inline, as a word's lookup ends with it.
inline bool FoldsTo(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t a, b;
    std::memcpy(&a, text.data() + at, 8);
    std::memcpy(&b, upper.data() + at, 8);
    if (FoldEight(a) != b) return false;
  }
  size_t rest = text.size() - at;
  return rest == 0 ||
         FoldEight(LoadPadded(text.data() + at, rest)) == LoadPadded(upper.data() + at, rest);
}

// Folds `text` where it stands, eight bytes at a time.
void FoldInPlace(std::string& text);

// `text` folded.
std::string AsciiUpperCase(std::string_view text);

}  // namespace kestril

#endif  // KESTRIL_BASE_ASCII_CASE_H_
