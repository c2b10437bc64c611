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

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(AsciiFold(c));
  return upper;
}

}  // namespace kestril
