// Writes the links of pages, for one thread at a time.
#ifndef KESTRIL_LINK_WRITER_H_
#define KESTRIL_LINK_WRITER_H_

#include <array>
#include <string>
#include <string_view>

#include "page_index.h"

namespace kestril {

// Writes links as PageIndex::AppendLink does, keeping the opening tags of
// the pages linked to last: a page links the same few pages again and again,
// and a kept tag is copied in one piece. Not thread-safe: each thread uses a
// writer of its own.
class LinkWriter {
 public:
  explicit LinkWriter(const PageIndex& index) : index_(index) {}

  // Appends a link to `page` around `text`.
  void Append(std::string& out, const TFileItem& page, std::string_view text);

 private:
  struct Entry {
    const TFileItem* page = nullptr;
    std::string head;
  };

  const PageIndex& index_;
  // By TreeIndex modulo the size: the pages a page links to most often lie
  // close to it in tree order, so they seldom share an entry.
  std::array<Entry, 256> entries_;
};

}  // namespace kestril

#endif  // KESTRIL_LINK_WRITER_H_
