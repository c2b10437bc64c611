/*
 * Escapes text byte by byte for the two places names go in markup: percent codes for an href,
 * character references for HTML. Both append to `out` and keep what it already holds.
 */
#include "link_text.h"

#include <array>

namespace kestril {

namespace {

constexpr std::array<bool, 256> MakeHrefEscapeTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c <= 32; ++c) table[c] = true;
  table[127] = true;
  for (char c : std::string_view("\"#%&<>?\\^`{|}")) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> kHrefEscape = MakeHrefEscapeTable();

}  // namespace

void AppendHrefEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // A space (0x20) becomes %20; bytes from 128 up are not in the table, so UTF-8 passes
    // unchanged.
    if (kHrefEscape[u]) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
}

// The single quote stays as it is, so the result fits attributes in double quotes.
void AppendHtmlEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace kestril
