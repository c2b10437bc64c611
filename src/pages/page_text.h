// The text of a page file as kestril holds it, and what a class page says
// about its base class.
#ifndef KESTRIL_PAGES_PAGE_TEXT_H_
#define KESTRIL_PAGES_PAGE_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace kestril {

// The page text of raw file bytes. Input ends at the first Ctrl-Z (byte 26);
// every carriage return is dropped; lines end at line feeds and are joined
// with CR LF; the line end of the last line is not kept.
std::string PageTextFromFile(std::string_view bytes);

// Replaces `bytes` by its page text, reusing its storage when the text is
// already in CR LF form. True when the bytes were exactly the text and one
// CR LF after it, as a written page holds them.
bool ConvertToPageText(std::string& bytes);

// The section a class page's base class name follows.
inline constexpr std::string_view kClassHierarchyMarker =
    "<span class=\"SectionName\">Class Hierarchy</span><br>\r\n"
    "<table width=\"95%\" border=\"0\" cellspacing=\"0\">\r\n"
    "  <tr>\r\n"
    "    <td width=\"10\">&nbsp;</td>\r\n"
    "    <td class=\"Generated\">";

// The text between the first class-hierarchy marker and the next "<" (empty
// when no "<" follows), or nothing when the page has no marker.
std::optional<std::string_view> AncestorNameText(std::string_view page_text);

}  // namespace kestril

#endif  // KESTRIL_PAGES_PAGE_TEXT_H_
