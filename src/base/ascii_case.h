// The one case folding of kestril: page names, words, tag names and option
// letters compare with the letters a to z folded to A to Z and every other
// byte as it is. The word scanner's table and the name hash fold through
// AsciiFold, so that a word always finds the pages of its name.
#ifndef KESTRIL_BASE_ASCII_CASE_H_
#define KESTRIL_BASE_ASCII_CASE_H_

#include <cstdint>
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

// True when `text` folded is `upper`, which is folded already. Compares
// eight bytes at a time.
bool FoldsTo(std::string_view text, std::string_view upper);

// `text` folded.
std::string AsciiUpperCase(std::string_view text);

}  // namespace kestril

#endif  // KESTRIL_BASE_ASCII_CASE_H_
