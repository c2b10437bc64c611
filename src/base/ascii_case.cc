#include "base/ascii_case.h"

namespace kestril {

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(AsciiFold(c));
  return upper;
}

}  // namespace kestril
