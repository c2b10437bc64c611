// The order of ItemList by page name. Same-named pages stand together in the
// order one quicksort leaves them in, which decides base classes and breaks
// ties between candidates.
#ifndef KESTRIL_PAGES_ITEM_LIST_ORDER_H_
#define KESTRIL_PAGES_ITEM_LIST_ORDER_H_

#include <vector>

#include "pages/page_tree.h"

namespace kestril {

// -1, 0 or 1 by the byte order of the two UpperNames (a proper prefix first).
int CompareItems(const TFileItem& a, const TFileItem& b);

// Sorts `items` by UpperName with the one quicksort whose order inside runs of
// equal names is relied on (it decides ancestors and breaks ties), then
// stores each page's position in its ListIndex.
void SortItemList(std::vector<TFileItem*>& items);

}  // namespace kestril

#endif  // KESTRIL_PAGES_ITEM_LIST_ORDER_H_
