#include "base/ascii_case.h"

#include <cstring>

namespace kestril {

namespace {

template <typename Word>
Word Load(const char* at) {
  Word bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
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

void FoldInPlace(std::string& text) {
  char* bytes = text.data();
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t eight;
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
