// What the links kestril writes look like.
#ifndef KESTRIL_LINKING_LINK_MARKUP_H_
#define KESTRIL_LINKING_LINK_MARKUP_H_

#include <string>
#include <string_view>

#include "base/escaping.h"

namespace kestril {

// Appends the opening tag of a link to the page file `file_name` (without
// ".htm"): `<a href="FILE.htm" title="DOTTED NAME">`, the file name
// percent-encoded and the dotted name escaped.
void AppendLinkHead(std::string& out, std::string_view file_name, std::string_view dotted_name);

// True when AppendLinkHead(out, file_name, dotted_name) escapes no byte.
bool LinkHeadIsPlain(std::string_view file_name, std::string_view dotted_name);

// Appends what AppendLinkHead does for names that LinkHeadIsPlain, without
// looking at each byte.
void AppendPlainLinkHead(std::string& out, std::string_view file_name,
                         std::string_view dotted_name);

// Appends a link: `head` as AppendLinkHead made it, `text` as it stands on
// the page, and the closing tag.
void AppendLink(std::string& out, std::string_view head, std::string_view text);

}  // namespace kestril

#endif  // KESTRIL_LINKING_LINK_MARKUP_H_
