/*
 * Supplies the opening tags of links and writes whole links from them. LinkHeads escapes the names
 * that need it once, when built; LinkWriter keeps recently used tags, so a repeated link only
 * copies.
 */
#include "linking/link_writer.h"

#include "linking/link_markup.h"

namespace kestril {

LinkHeads::LinkHeads(const PageIndex& index, const ExternalSets* external)
    : index_(index), external_(external) {
  escaped_head_ends_.reserve(index.size());
  for (uint32_t i = 0; i < index.size(); ++i) {
    const TFileItem& page = *index.Page(i);
    if (!LinkHeadIsPlain(page.FileName, index.DottedName(page))) {
      AppendLinkHead(escaped_heads_, page.FileName, index.DottedName(page));
    }
    // Plain pages get an end too, because AppendHead looks up by TreeIndex. If only page 1 has a
    // head, of 50 bytes, the ends are 0, 50, 50, and page 2 has an empty piece.
    escaped_head_ends_.push_back(escaped_heads_.size());
  }
}

void LinkHeads::AppendHead(std::string& out, const TFileItem& page) const {
  uint64_t begin = page.TreeIndex == 0 ? 0 : escaped_head_ends_[page.TreeIndex - 1];
  uint64_t end = escaped_head_ends_[page.TreeIndex];
  if (begin == end) {
    AppendPlainLinkHead(out, page.FileName, index_.DottedName(page));
  } else {
    out.append(escaped_heads_, begin, end - begin);
  }
}

void LinkWriter::Append(std::string& out, const TFileItem& page, std::string_view text) {
  Entry& entry = entries_[page.TreeIndex % entries_.size()];
  // Pages whose TreeIndex differs by 256 share an entry, so the pointer tells whose head it holds.
  if (entry.page != &page) {
    entry.page = &page;
    entry.head.clear();
    heads_.AppendHead(entry.head, page);
  }
  AppendLink(out, entry.head, text);
}

void LinkWriter::AppendExternal(std::string& out, uint32_t entry, std::string_view text) {
  if (entry != external_entry_) {
    external_entry_ = entry;
    external_head_.clear();
    heads_.AppendExternalHead(external_head_, entry);
  }
  AppendLink(out, external_head_, text);
}

}  // namespace kestril
