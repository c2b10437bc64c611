// A direct transcription of the scoring rules of word resolution, one
// candidate at a time, to check the fast resolver and the report against.
#ifndef KESTRIL_REFERENCE_SCORER_H_
#define KESTRIL_REFERENCE_SCORER_H_

#include <string_view>
#include <vector>

#include "pages/page_tree.h"

namespace kestril::testing {

struct ReferenceChoice {
  const TFileItem* target = nullptr;  // nullptr when the word stays plain
  // The candidates sharing the best score in ItemList order, when more than one does.
  std::vector<const TFileItem*> tied;
};

// How `core` (a word without its trailing full stop) found on `page` is
// resolved among the sorted `items`.
ReferenceChoice ReferenceResolve(const std::vector<TFileItem*>& items, const TFileItem& page,
                                 std::string_view core, bool uncertain_links);

inline const TFileItem* ReferenceTarget(const std::vector<TFileItem*>& items, const TFileItem& page,
                                        std::string_view core, bool uncertain_links) {
  return ReferenceResolve(items, page, core, uncertain_links).target;
}

}  // namespace kestril::testing

#endif  // KESTRIL_REFERENCE_SCORER_H_
