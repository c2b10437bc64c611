/*
 * Rebuilds an opening tag only when its entry holds another page; TreeIndex 3 and 259, for
 * example, displace each other.
 */
#include "link_writer.h"

#include "link_markup.h"

namespace kestril {

void LinkWriter::Append(std::string& out, const TFileItem& page, std::string_view text) {
  Entry& entry = entries_[page.TreeIndex % entries_.size()];
  if (entry.page != &page) {
    entry.page = &page;
    entry.head.clear();
    index_.AppendLinkHead(entry.head, page);
  }
  AppendLink(out, entry.head, text);
}

}  // namespace kestril
