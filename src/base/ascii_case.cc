/*
 * Folds strings in blocks of eight bytes and the remainder singly, so 19 bytes take two blocks and
 * three single steps.
 */
#include "base/ascii_case.h"

#include <cstring>

namespace kestril {

void FoldInPlace(std::string& text) {
  char* bytes = text.data();
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t eight;
    // Copied with memcpy because bytes + at need not be aligned for a uint64_t.
    std::memcpy(&eight, bytes + at, 8);
    eight = FoldEight(eight);
    std::memcpy(bytes + at, &eight, 8);
  }
  for (; at < text.size(); ++at) bytes[at] = static_cast<char>(AsciiFold(bytes[at]));
}

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  FoldInPlace(upper);
  return upper;
}

}  // namespace kestril
