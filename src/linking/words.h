// What a word of page text is: a run of bytes that are no word delimiters,
// of which one trailing full stop ends a sentence rather than the word.
#ifndef KESTRIL_LINKING_WORDS_H_
#define KESTRIL_LINKING_WORDS_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii_case.h"
#include "pages/name_hash.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KESTRIL_WORDS_SIXTEEN 1
#endif

namespace kestril {

// A word as resolution needs it.
struct ScannedWord {
  size_t start = 0;                          // where the word begins in the text it was found in
  std::string_view core;                     // the word without its trailing full stop
  bool full_stop = false;                    // a full stop followed the core and is not part of it
  size_t last_dot = std::string_view::npos;  // position in core of its last ".", if any
  uint64_t last_hash = NameHash("");  // NameHash of what follows it (all of core without one)
};

// Whether a word has a dotted qualifier: one starting with its only "."
// has none.
inline bool IsQualified(const ScannedWord& word) {
  return word.last_dot != std::string_view::npos && word.last_dot != 0;
}

// Where the last "." of text[0, end) stands, or npos.
inline size_t LastDotBefore(std::string_view text, size_t end) {
  while (end > 0 && text[end - 1] != '.') --end;
  return end == 0 ? std::string_view::npos : end - 1;
}

// Describes in `word` the word text[start, stop) (not empty) whose last "."
// stands at `last_dot` in the text (npos for none): one trailing "." is left
// out of its core. Hashes what follows the core's last ".".
[[gnu::always_inline]] inline void DescribeFound(std::string_view text, size_t start, size_t stop,
                                                 size_t last_dot, ScannedWord& word) {
  const char* bytes = text.data();
  word.start = start;
  word.full_stop = bytes[stop - 1] == '.';
  size_t core_end = stop - (word.full_stop ? 1 : 0);
  word.core = std::string_view(bytes + start, core_end - start);
  if (word.full_stop) {
    last_dot = LastDotBefore(word.core, word.core.size());
  } else if (last_dot != std::string_view::npos) {
    last_dot -= start;
  }
  word.last_dot = last_dot;
  size_t segment = last_dot == std::string_view::npos ? start : start + last_dot + 1;
  word.last_hash = NameHashIn(text, segment, core_end);
}

namespace internal {

// For each byte: whether it ends a word. The bytes that do: BS, LF, CR and
// space ! " # $ % & ' ( ) * , - / : ; ? @ [ \ ] ^ ` { | } ~.
constexpr std::array<bool, 256> MakeDelimiterTable() {
  std::array<bool, 256> delimiter{};
  for (int c : {8, 10, 13, 44, 45, 47, 58, 59, 63, 64, 96}) delimiter[c] = true;
  for (int c = 32; c <= 42; ++c) delimiter[c] = true;
  for (int c = 91; c <= 94; ++c) delimiter[c] = true;
  for (int c = 123; c <= 126; ++c) delimiter[c] = true;
  return delimiter;
}

inline constexpr std::array<bool, 256> kDelimiters = MakeDelimiterTable();

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighBits = 0x80 * kOnes;

// The high bit of each byte of `bytes` that lies in [lo, hi], 1 <= lo <= hi
// <= 127; bytes from 128 never do.
constexpr uint64_t BytesIn(uint64_t bytes, unsigned lo, unsigned hi) {
  uint64_t low7 = bytes & (0x7F * kOnes);
  uint64_t from_lo = low7 + (0x80 - lo) * kOnes;      // high bit set where >= lo
  uint64_t past_hi = low7 + (0x80 - hi - 1) * kOnes;  // high bit set where > hi
  return from_lo & ~past_hi & ~bytes & kHighBits;
}

// The bytes that most words are made of: letters, digits and ".". None of
// them ends a word.
constexpr uint64_t CommonWordBytes(uint64_t bytes) {
  return BytesIn(bytes | 0x20 * kOnes, 'a', 'z') | BytesIn(bytes, '0', '9') |
         BytesIn(bytes, '.', '.');
}

// Eight bytes are read as one number, the first in its lowest byte.
static_assert(std::endian::native == std::endian::little);

#ifdef KESTRIL_WORDS_SIXTEEN
// The sixteen bytes at `at`, one bit each (the first in the lowest): in
// `others` those that are not letters, digits or ".", in `dots` the dots.
inline void ClassifySixteen(const unsigned char* at, uint32_t& others, uint32_t& dots) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i letter = _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(25)), letter);
  __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  __m128i is_dot = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'));
  __m128i common = _mm_or_si128(_mm_or_si128(is_letter, is_digit), is_dot);
  others = ~static_cast<uint32_t>(_mm_movemask_epi8(common)) & 0xFFFFu;
  dots = static_cast<uint32_t>(_mm_movemask_epi8(is_dot));
}
#endif

}  // namespace internal

// Finds the first word of text[at, end): skips the delimiters before it,
// describes it in `word` and leaves `at` just past it. False, with `at` at
// `end`, when only delimiters are left.
[[gnu::always_inline]] inline bool NextWord(std::string_view text, size_t& at, size_t end,
                                            ScannedWord& word) {
  using internal::kDelimiters;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  while (at < end && kDelimiters[bytes[at]]) ++at;
  if (at == end) return false;
  size_t start = at;
  size_t last_dot = std::string_view::npos;
  // Sixteen or eight bytes at a time while they are letters, digits and dots; any
  // other byte is looked up alone.
  for (;;) {
#ifdef KESTRIL_WORDS_SIXTEEN
    // Sixteen at a time where the text has them, even past `end`: the bytes
    // from `end` on count as others.
    if (text.size() - at >= 16) {
      uint32_t others;
      uint32_t dots;
      internal::ClassifySixteen(bytes + at, others, dots);
      if (end - at < 16) others |= 0xFFFFu << (end - at);
      if (others != 0) dots &= (others & (0 - others)) - 1;
      if (dots != 0) last_dot = at + (31 - std::countl_zero(dots));
      if (others == 0) {
        at += 16;
        continue;
      }
      at += std::countr_zero(others);
    } else
#endif
        if (end - at >= 8) {
      uint64_t eight;
      std::memcpy(&eight, bytes + at, 8);
      uint64_t dots = internal::BytesIn(eight, '.', '.');
      uint64_t others = ~internal::CommonWordBytes(eight) & internal::kHighBits;
      // Only the dots before the first other byte belong to the word for sure.
      if (others != 0) dots &= (others & (0 - others)) - 1;
      if (dots != 0) last_dot = at + (63 - std::countl_zero(dots)) / 8;
      if (others == 0) {
        at += 8;
        continue;
      }
      at += std::countr_zero(others) / 8;
    }
    if (at == end || kDelimiters[bytes[at]]) break;
    if (bytes[at] == '.') last_dot = at;
    ++at;
  }
  DescribeFound(text, start, at, last_dot, word);
  return true;
}

// `core`, a word whose trailing full stop is gone already (whatever bytes it
// holds), described as NextWord describes a word.
inline ScannedWord ScanWord(std::string_view core) {
  ScannedWord word;
  word.core = core;
  word.last_dot = LastDotBefore(core, core.size());
  word.last_hash =
      NameHash(core.substr(word.last_dot == std::string_view::npos ? 0 : word.last_dot + 1));
  return word;
}

}  // namespace kestril

#endif  // KESTRIL_LINKING_WORDS_H_
