/*
 * Builds the anchor tags of links by appending to a caller's string. AppendLinkHead escapes the
 * file name for the href and the dotted name for the title, and AppendLink puts a finished head
 * before the text. When LinkHeadIsPlain holds for both names, AppendPlainLinkHead gives the same
 * bytes without escaping. Both paths rest on the same two lookup tables, computed at compile time.
 */
#include "link_markup.h"

#include <array>

namespace kestril {

namespace {

constexpr std::array<bool, 256> MakeHrefEscapeTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c <= 32; ++c) table[c] = true;
  table[127] = true;
  // The cast keeps bytes from 128 up from becoming negative indexes where char is signed. Since %
  // is marked too, text that is already escaped would be escaped again: %20 becomes %2520.
  for (char c : std::string_view("\"#%&<>?\\^`{|}")) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> MakeHtmlEscapeTable() {
  std::array<bool, 256> table{};
  for (char c : std::string_view("&<>\"")) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> kHrefEscape = MakeHrefEscapeTable();
constexpr std::array<bool, 256> kHtmlEscape = MakeHtmlEscapeTable();

// Appends `text`, handing each byte that `table` marks to `escape`; the
// stretches between such bytes (usually all of `text`) go in one append.
template <typename Escape>
void AppendEscaped(std::string& out, std::string_view text, const std::array<bool, 256>& table,
                   Escape escape) {
  // Start of the stretch not yet appended. For "a&b" in HTML, the & at 1 flushes "a" and moves
  // this to 2, and the final append adds "b".
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(text[i]);
    if (!table[u]) continue;
    out.append(text.substr(plain, i - plain));
    escape(u);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

}  // namespace

void AppendHrefEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  AppendEscaped(out, text, kHrefEscape, [&out](unsigned char u) {
    // The high four bits give the first digit and the low four the second, so & (0x26) becomes
    // %26.
    const char escaped[] = {'%', kHex[u >> 4], kHex[u & 15]};
    out.append(escaped, 3);
  });
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  AppendEscaped(out, text, kHtmlEscape, [&out](unsigned char u) {
    switch (u) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Only the double quote is left here, because kHtmlEscape marks just four bytes; marking
      // another would need a case of its own.
      default:
        out += "&quot;";
        break;
    }
  });
}

void AppendLinkHead(std::string& out, std::string_view file_name, std::string_view dotted_name) {
  out += "<a href=\"";
  AppendHrefEscaped(out, file_name);
  out += ".htm\" title=\"";
  AppendHtmlEscaped(out, dotted_name);
  out += "\">";
}

// Each name is tested against the table of the attribute it goes into, so an & in either one rules
// out the plain head.
bool LinkHeadIsPlain(std::string_view file_name, std::string_view dotted_name) {
  auto plain = [](std::string_view text, const std::array<bool, 256>& table) {
    for (char c : text) {
      if (table[static_cast<unsigned char>(c)]) return false;
    }
    return true;
  };
  return plain(file_name, kHrefEscape) && plain(dotted_name, kHtmlEscape);
}

void AppendPlainLinkHead(std::string& out, std::string_view file_name,
                         std::string_view dotted_name) {
  out += "<a href=\"";
  out += file_name;
  out += ".htm\" title=\"";
  out += dotted_name;
  out += "\">";
}

// The text goes in unescaped, so a caller with raw text must escape it first.
void AppendLink(std::string& out, std::string_view head, std::string_view text) {
  out += head;
  out += text;
  out += "</a>";
}

}  // namespace kestril
