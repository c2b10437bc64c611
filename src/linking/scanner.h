// Rewrites the HTML of one page: tags copied, the title replaced by the
// page's dotted name, link texts, scripts and style sheets left alone, and
// every other word handed to the word resolver.
#ifndef KESTRIL_LINKING_SCANNER_H_
#define KESTRIL_LINKING_SCANNER_H_

#include <string>
#include <string_view>

#include "linking/ignore_list.h"
#include "linking/link_writer.h"
#include "linking/word_resolver.h"
#include "pages/page_index.h"
#include "report/page_accounting.h"

namespace kestril {

// What a page's words are checked against besides the resolver, when asked.
struct WordChecks {
  const IgnoreList* ignore = nullptr;  // words that stay plain
  // Counts links, ties and ignored words, from its BeginPage on: the same
  // one for every page parsed with the same LinkWriter.
  PageAccounting* accounting = nullptr;
};

// Appends the rewritten `source` of `page` to `out`. `resolver`, `links` and
// the accounting must not be in use for another page meanwhile.
void ParsePage(const TFileItem& page, std::string_view source, const PageIndex& index,
               WordResolver& resolver, LinkWriter& links, std::string& out,
               const WordChecks& checks = {});

}  // namespace kestril

#endif  // KESTRIL_LINKING_SCANNER_H_
