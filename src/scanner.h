// Rewrites the HTML of one page: tags copied, the title replaced by the
// page's dotted name, link texts, scripts and style sheets left alone, and
// every other word handed to the word resolver.
#ifndef KESTRIL_SCANNER_H_
#define KESTRIL_SCANNER_H_

#include <string>
#include <string_view>

#include "link_writer.h"
#include "page_index.h"
#include "word_resolver.h"

namespace kestril {

// Appends the rewritten `source` of `page` to `out`. `resolver` and `links`
// must not be in use for another page meanwhile.
void ParsePage(const TFileItem& page, std::string_view source, const PageIndex& index,
               WordResolver& resolver, LinkWriter& links, std::string& out);

}  // namespace kestril

#endif  // KESTRIL_SCANNER_H_
