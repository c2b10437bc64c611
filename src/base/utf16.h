// Conversion between the UTF-8 that kestril uses inside and the UTF-16 of
// Windows names and arguments.
#ifndef KESTRIL_BASE_UTF16_H_
#define KESTRIL_BASE_UTF16_H_

#include <string>
#include <string_view>

namespace kestril {

// `text` in UTF-8. A surrogate without its partner (which Windows allows in
// file names) becomes the three bytes that encode its value, so that
// Utf8ToUtf16 gives the same name back.
std::string Utf16ToUtf8(std::u16string_view text);

// `text` in UTF-16; the inverse of Utf16ToUtf8. A byte that begins no valid
// sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace kestril

#endif  // KESTRIL_BASE_UTF16_H_
