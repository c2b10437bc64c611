// How text is made safe in the markup kestril writes: in an href, and in
// HTML text and attribute values. Every escape kestril writes is made here.
#ifndef KESTRIL_BASE_ESCAPING_H_
#define KESTRIL_BASE_ESCAPING_H_

#include <string>
#include <string_view>

namespace kestril {

// Appends `text` for an href: control bytes, space, DEL and " # % & < > ? \ ^ ` { | }
// become %XX (upper-case hex); every other byte stays.
void AppendHrefEscaped(std::string& out, std::string_view text);

// True when AppendHrefEscaped changes a byte of `text`.
bool NeedsHrefEscape(std::string_view text);

// Appends the bytes of a path for an href that must reach the file of
// exactly these bytes, whatever the reader makes of other characters: every
// byte but letters, digits, "-", ".", "_", "~" and "/" becomes %XX.
void AppendUrlPathEscaped(std::string& out, std::string_view bytes);

// Appends `url`, a URL reference written by someone else, for an href: a
// well-formed reference stays as it is, while control bytes, space, DEL,
// " < > \ ^ ` { | }, a second "#" and a "%" that starts no %XX become %XX,
// and & is written as a character reference.
void AppendUrlEscaped(std::string& out, std::string_view url);

// Appends `text` with & < > " written as character references.
void AppendHtmlEscaped(std::string& out, std::string_view text);

// True when AppendHtmlEscaped changes a byte of `text`.
bool NeedsHtmlEscape(std::string_view text);

}  // namespace kestril

#endif  // KESTRIL_BASE_ESCAPING_H_
