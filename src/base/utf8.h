// UTF-8 as the report and the ignore list need it: checking text, and
// making any bytes valid text.
#ifndef KESTRIL_BASE_UTF8_H_
#define KESTRIL_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kestril {

// The length of the well-formed UTF-8 sequence at the start of `text`
// (shortest form, no surrogates, at most U+10FFFF), or 0 when there is none.
size_t Utf8SequenceLength(std::string_view text);

// True when `text` is well-formed UTF-8 without NUL bytes.
bool IsUtf8Text(std::string_view text);

// Appends `bytes`, each byte that starts no well-formed sequence replaced by
// U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view bytes);

}  // namespace kestril

#endif  // KESTRIL_BASE_UTF8_H_
