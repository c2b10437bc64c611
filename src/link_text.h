// Making names safe inside the markup kestril writes.
#ifndef KESTRIL_LINK_TEXT_H_
#define KESTRIL_LINK_TEXT_H_

#include <string>
#include <string_view>

namespace kestril {

// Appends `text` for an href: control bytes, space, DEL and " # % & < > ? \ ^ ` { | }
// become %XX (upper-case hex); every other byte stays.
void AppendHrefEscaped(std::string& out, std::string_view text);

// Appends `text` with & < > " written as character references.
void AppendHtmlEscaped(std::string& out, std::string_view text);

}  // namespace kestril

#endif  // KESTRIL_LINK_TEXT_H_
