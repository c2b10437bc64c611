// Text shown in a one-line message, whatever bytes the paths and names in
// it hold.
#ifndef KESTRIL_ONE_LINE_H_
#define KESTRIL_ONE_LINE_H_

#include <string>
#include <string_view>

namespace kestril {

// `text` with each control character written out, so that it stays one line
// and shows what is there: "\n", "\r", "\t", else "\x" and two hex digits
// (DEL too). Every other byte, "\" and UTF-8 included, is kept.
std::string OneLine(std::string_view text);

// True when OneLine would change `text`.
bool HasControlCharacters(std::string_view text);

}  // namespace kestril

#endif  // KESTRIL_ONE_LINE_H_
