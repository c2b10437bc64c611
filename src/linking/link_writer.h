// What a link to a page looks like, and the writing of links, for one
// thread at a time.
#ifndef KESTRIL_LINKING_LINK_WRITER_H_
#define KESTRIL_LINKING_LINK_WRITER_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "linking/external_sets.h"
#include "linking/page_word_memo.h"
#include "linking/qualified_links.h"
#include "pages/page_index.h"

namespace kestril {

// The opening tag of a link to each page, `<a href="FILE.htm" title="DOTTED
// NAME">`, built once for the whole run from the index's dotted names. Only
// the few tags whose names need escapes are kept; the others are written
// straight from the names. Read from many threads at once once built.
class LinkHeads {
 public:
  // `index` must be complete for linking, and outlive the heads, as must
  // `external` (the other sets linked to) when given.
  explicit LinkHeads(const PageIndex& index, const ExternalSets* external = nullptr);

  // Appends the opening tag of a link to `page`.
  void AppendHead(std::string& out, const TFileItem& page) const;
  // Appends the opening tag of a link to `entry` of the other sets.
  void AppendExternalHead(std::string& out, uint32_t entry) const {
    external_->AppendLinkHead(out, entry);
  }

 private:
  const PageIndex& index_;
  const ExternalSets* external_;
  // The escaped heads one after the other, and where each ends by
  // TreeIndex: a page without one has an empty piece.
  std::string escaped_heads_;
  std::vector<uint64_t> escaped_head_ends_;
};

// Writes links, keeping the opening tags of the pages linked to last: a page
// links the same few pages again and again, and a kept tag is copied in one
// piece. Keeps the memo of the current page's words beside them, for the
// scanner. Not thread-safe: each thread uses a writer of its own.
class LinkWriter {
 public:
  explicit LinkWriter(const LinkHeads& heads) : heads_(heads) {}

  // Appends a link to `page` around `text`.
  void Append(std::string& out, const TFileItem& page, std::string_view text);
  // Appends a link to `entry` of the other sets around `text`.
  void AppendExternal(std::string& out, uint32_t entry, std::string_view text);

  // Appends the opening tag of a link to `page`.
  void AppendHead(std::string& out, const TFileItem& page) const { heads_.AppendHead(out, page); }

  // What the words of the page being written became.
  PageWordMemo& page_words() { return page_words_; }
  // What the qualified words of the pages written so far became.
  QualifiedLinks& qualified_links() { return qualified_links_; }

 private:
  struct Entry {
    const TFileItem* page = nullptr;
    std::string head;
  };

  const LinkHeads& heads_;
  // By TreeIndex modulo the size: the pages a page links to most often lie
  // close to it in tree order, so they seldom share an entry.
  std::array<Entry, 256> entries_;
  // The last link to another set: the same word often comes again.
  uint32_t external_entry_ = ExternalSets::kNone;
  std::string external_head_;
  PageWordMemo page_words_;
  QualifiedLinks qualified_links_;
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_LINK_WRITER_H_
