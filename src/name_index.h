// The order of ItemList by page name, which decides base classes and ties, and
// its binary search.
#ifndef KESTRIL_NAME_INDEX_H_
#define KESTRIL_NAME_INDEX_H_

#include <string_view>
#include <vector>

#include "page_tree.h"

namespace kestril {

// -1, 0 or 1 by the byte order of the two UpperNames (a proper prefix first).
int CompareItems(const TFileItem& a, const TFileItem& b);

// Sorts `items` by UpperName with the one quicksort whose order inside runs of
// equal names is relied on (it decides ancestors and breaks ties), then
// stores each page's position in its ListIndex.
void SortItemList(std::vector<TFileItem*>& items);

// The index of some page of sorted `items` named `key` within lo..hi, or -1.
int FindItem(const std::vector<TFileItem*>& items, std::string_view key, int lo, int hi);

// The index of the first page of sorted `items` whose UpperName is `key`, or -1.
int FindFirstItem(const std::vector<TFileItem*>& items, std::string_view key);

}  // namespace kestril

#endif  // KESTRIL_NAME_INDEX_H_
