/*
 * Makes text fit on one line by escaping its control characters: a first scan returns plain text
 * as it is, and a second builds the escaped copy.
 */
#include "one_line.h"

namespace kestril {

namespace {

bool IsControl(char c) {
  // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the < 0x20 test
  // without this cast.
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

bool HasControlCharacters(std::string_view text) {
  for (char c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

std::string OneLine(std::string_view text) {
  if (!HasControlCharacters(text)) return std::string(text);
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (!IsControl(c)) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      // High four bits first: 0x1B gives "1", then "b".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace kestril
