/*
 * Builds the HTML of links by appending to the caller's string. A head is made by escaping the
 * names or, once LinkHeadIsPlain has returned true for them, by copying them; AppendLink then adds
 * text and closing tag.
 */
#include "linking/link_markup.h"

namespace kestril {

void AppendLinkHead(std::string& out, std::string_view file_name, std::string_view dotted_name) {
  out += "<a href=\"";
  AppendHrefEscaped(out, file_name);
  out += ".htm\" title=\"";
  AppendHtmlEscaped(out, dotted_name);
  out += "\">";
}

bool LinkHeadIsPlain(std::string_view file_name, std::string_view dotted_name) {
  return !NeedsHrefEscape(file_name) && !NeedsHtmlEscape(dotted_name);
}

void AppendPlainLinkHead(std::string& out, std::string_view file_name,
                         std::string_view dotted_name) {
  // These pieces must stay identical to those in AppendLinkHead.
  out += "<a href=\"";
  out += file_name;
  out += ".htm\" title=\"";
  out += dotted_name;
  out += "\">";
}

void AppendLink(std::string& out, std::string_view head, std::string_view text) {
  out += head;
  out += text;
  out += "</a>";
}

}  // namespace kestril
