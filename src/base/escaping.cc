/*
 * Appends text to a caller's string, replacing the bytes that a 256-entry lookup table marks. The
 * href, HTML and URL path variants share one copying loop and differ in their table and in how
 * they write a marked byte. The URL variant walks byte by byte instead, because there the
 * treatment of "%" and "#" depends on the bytes around or before them. The yes/no checks read the
 * same tables as the matching appenders, so the two agree as long as both keep using one table.
 */
#include "base/escaping.h"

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

constexpr std::array<bool, 256> MakeHtmlEscapeTable() {
  std::array<bool, 256> table{};
  for (char c : std::string_view("&<>\"")) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// All but the unreserved characters and the slash.
constexpr std::array<bool, 256> MakeUrlPathEscapeTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    // Bytes from 128 up are marked here, unlike in the href table, which lets them through.
    table[c] = !plain;
  }
  return table;
}

constexpr std::array<bool, 256> kHrefEscape = MakeHrefEscapeTable();
constexpr std::array<bool, 256> kUrlPathEscape = MakeUrlPathEscapeTable();
constexpr std::array<bool, 256> kHtmlEscape = MakeHtmlEscapeTable();

// Appends `text`, handing each byte that `table` marks to `escape`; the
// stretches between such bytes (usually all of `text`) go in one append.
template <typename Escape>
void AppendEscaped(std::string& out, std::string_view text, const std::array<bool, 256>& table,
                   Escape escape) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed, so without the cast a byte from 128 up could index before the
    // table.
    unsigned char u = static_cast<unsigned char>(text[i]);
    if (!table[u]) continue;
    out.append(text.substr(plain, i - plain));
    escape(u);
    // For "a&b" the "a" goes out at i = 1, then the escape; plain becomes 2 and the final append
    // adds "b".
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

// "%XX": the byte in upper-case hexadecimal.
void AppendPercentEscape(std::string& out, unsigned char u) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escaped[] = {'%', kHex[u >> 4], kHex[u & 15]};
  // The array has no terminating NUL, so the length must be given. Byte 0x2F gives "%2F".
  out.append(escaped, 3);
}

bool AnyMarked(std::string_view text, const std::array<bool, 256>& table) {
  for (char c : text) {
    if (table[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

}  // namespace

void AppendHrefEscaped(std::string& out, std::string_view text) {
  AppendEscaped(out, text, kHrefEscape, [&out](unsigned char u) { AppendPercentEscape(out, u); });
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
      // Only the double quote gets here; a byte newly marked in kHtmlEscape needs its own case, or
      // it would come out as a quote.
      default:
        out += "&quot;";
        break;
    }
  });
}

void AppendUrlEscaped(std::string& out, std::string_view url) {
  auto is_hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  bool in_fragment = false;
  for (size_t i = 0; i < url.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(url[i]);
    bool percent_escape =
        u == '%' && i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2]);
    bool keep = !kHrefEscape[u] || percent_escape || u == '?' || (u == '#' && !in_fragment);
    // Set after keep is worked out, so the first "#" stays: "a#b#c" becomes "a#b%23c".
    if (u == '#') in_fragment = true;
    // Tested before keep, since the href table marks "&" and it would otherwise become %26.
    if (u == '&') {
      out += "&amp;";
    } else if (keep) {
      out += static_cast<char>(u);
    } else {
      AppendPercentEscape(out, u);
    }
  }
}

bool NeedsHrefEscape(std::string_view text) { return AnyMarked(text, kHrefEscape); }

bool NeedsHtmlEscape(std::string_view text) { return AnyMarked(text, kHtmlEscape); }

void AppendUrlPathEscaped(std::string& out, std::string_view bytes) {
  AppendEscaped(out, bytes, kUrlPathEscape,
                [&out](unsigned char u) { AppendPercentEscape(out, u); });
}

}  // namespace kestril
