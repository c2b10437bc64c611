// The binary search of the sorted ItemList as the scoring rules describe it.
// kestril itself finds names through PageIndex; the tests' transcription of
// the rules uses this to check it.
#ifndef KESTRIL_ITEM_LIST_SEARCH_H_
#define KESTRIL_ITEM_LIST_SEARCH_H_

#include <string_view>
#include <vector>

#include "pages/page_tree.h"

namespace kestril::testing {

// The index of some page of sorted `items` within lo..hi whose UpperName is
// `key`, or -1.
int FindItem(const std::vector<TFileItem*>& items, std::string_view key, int lo, int hi);

// The index of the first page of sorted `items` whose UpperName is `key`, or
// -1 (also for an empty list).
int FindFirstItem(const std::vector<TFileItem*>& items, std::string_view key);

}  // namespace kestril::testing

#endif  // KESTRIL_ITEM_LIST_SEARCH_H_
