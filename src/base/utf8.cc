#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace kestril {

size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || text.size() < length) return 0;
  // The second byte's range rules out overlong forms, surrogates and
  // values past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool IsUtf8Text(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    // Text is mostly ASCII: take it eight bytes at a time while it is.
    if (at + 8 <= text.size()) {
      uint64_t eight;
      std::memcpy(&eight, text.data() + at, 8);
      // Taking 1 from a zero byte borrows into its top bit, which `~eight` keeps because that
      // byte's own top bit was clear. A block with no zero byte gives 0.
      bool no_nul = ((eight - 0x0101010101010101u) & ~eight & 0x8080808080808080u) == 0;
      if ((eight & 0x8080808080808080u) == 0 && no_nul) {
        at += 8;
        continue;
      }
    }
    size_t length = Utf8SequenceLength(text.substr(at, 4));
    if (length == 0 || text[at] == '\0') return false;
    at += length;
  }
  return true;
}

void AppendValidUtf8(std::string& out, std::string_view bytes) {
  size_t valid = 0;  // the start of the valid bytes not yet appended
  for (size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    size_t length = Utf8SequenceLength(bytes.substr(at, 4));
    if (length == 0) {
      out.append(bytes.substr(valid, at - valid)).append("\xEF\xBF\xBD");
      valid = ++at;
    } else {
      at += length;
    }
  }
  out.append(bytes.substr(valid));
}

}  // namespace kestril
