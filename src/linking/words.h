// What a word of page text is: a run of bytes that are no word delimiters,
// of which one trailing full stop ends a sentence rather than the word.
#ifndef KESTRIL_LINKING_WORDS_H_
#define KESTRIL_LINKING_WORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ascii_case.h"
#include "pages/name_hash.h"

namespace kestril {

// A word as resolution needs it.
struct ScannedWord {
  size_t start = 0;                          // where the word begins in the text it was found in
  std::string_view core;                     // the word without its trailing full stop
  bool full_stop = false;                    // a full stop followed the core and is not part of it
  size_t last_dot = std::string_view::npos;  // position in core of its last ".", if any
  uint64_t last_hash = NameHash("");  // NameHash of what follows it (all of core without one)
};

// Follows a word one byte at a time, keeping the hash of its last segment (and
// of the one before, for a trailing full stop), so that a word's lookup never
// reads it again.
class WordShape {
 public:
  void Add(size_t position, unsigned char folded) {
    if (folded == '.') {
      segment_before_dot_ = segment_;
      segment_ = NameHasher::kStart;
      dot_before_ = last_dot_;
      last_dot_ = position;
    } else {
      segment_ = NameHasher::Step(segment_, folded);
    }
  }

  // Describes in `word` the word `text` (whose bytes were added at positions
  // 0 .. size - 1) found at `start`; with `full_stop_rule`, one trailing "."
  // is left out.
  void Finish(std::string_view text, size_t start, bool full_stop_rule, ScannedWord& word) const {
    word.start = start;
    word.full_stop = full_stop_rule && !text.empty() && text.back() == '.';
    word.core = word.full_stop ? text.substr(0, text.size() - 1) : text;
    word.last_dot = word.full_stop ? dot_before_ : last_dot_;
    word.last_hash = NameHasher::Finish(word.full_stop ? segment_before_dot_ : segment_);
  }

 private:
  uint64_t segment_ = NameHasher::kStart;
  uint64_t segment_before_dot_ = NameHasher::kStart;
  size_t last_dot_ = std::string_view::npos;
  size_t dot_before_ = std::string_view::npos;
};

namespace internal {

// For each byte: the byte folded, or kDelimiterBit for a word delimiter. The
// bytes that end a word: BS, LF, CR and
// space ! " # $ % & ' ( ) * , - / : ; ? @ [ \ ] ^ ` { | } ~.
inline constexpr uint16_t kDelimiterBit = 0x100;

constexpr std::array<uint16_t, 256> MakeWordByteTable() {
  std::array<bool, 256> delimiter{};
  for (int c : {8, 10, 13, 44, 45, 47, 58, 59, 63, 64, 96}) delimiter[c] = true;
  for (int c = 32; c <= 42; ++c) delimiter[c] = true;
  for (int c = 91; c <= 94; ++c) delimiter[c] = true;
  for (int c = 123; c <= 126; ++c) delimiter[c] = true;
  std::array<uint16_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = delimiter[c] ? kDelimiterBit : AsciiFold(static_cast<char>(c));
  }
  return table;
}

inline constexpr std::array<uint16_t, 256> kWordBytes = MakeWordByteTable();

}  // namespace internal

// Finds the first word of text[at, end): skips the delimiters before it,
// describes it in `word` and leaves `at` just past it. False, with `at` at
// `end`, when only delimiters are left.
inline bool NextWord(std::string_view text, size_t& at, size_t end, ScannedWord& word) {
  using internal::kDelimiterBit;
  using internal::kWordBytes;
  const char* bytes = text.data();
  while (at < end && kWordBytes[static_cast<unsigned char>(bytes[at])] & kDelimiterBit) ++at;
  if (at == end) return false;
  size_t start = at;
  WordShape shape;
  for (; at < end; ++at) {
    uint16_t byte = kWordBytes[static_cast<unsigned char>(bytes[at])];
    if (byte & kDelimiterBit) break;
    shape.Add(at - start, static_cast<unsigned char>(byte));
  }
  shape.Finish(text.substr(start, at - start), start, /*full_stop_rule=*/true, word);
  return true;
}

// `core`, a word whose trailing full stop is gone already (whatever bytes it
// holds), described as NextWord describes a word.
ScannedWord ScanWord(std::string_view core);

}  // namespace kestril

#endif  // KESTRIL_LINKING_WORDS_H_
