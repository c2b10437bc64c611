/*
 * Finds a name by binary search in pages sorted by UpperName. Equal names stand side by side, so
 * the first is reached by stepping back from whichever one the search hits.
 */
#include "item_list_search.h"

namespace kestril::testing {

int FindItem(const std::vector<TFileItem*>& items, std::string_view key, int lo, int hi) {
  for (;;) {
    // The range may be empty by now, yet mid stays a valid index: lo 0 and hi -1 give 0, as the
    // division rounds toward zero.
    int mid = (lo + hi) / 2;
    int order = std::string_view(items[static_cast<size_t>(mid)]->UpperName).compare(key);
    if (order == 0) return mid;
    if (lo >= hi) return -1;
    if (order < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
}

int FindFirstItem(const std::vector<TFileItem*>& items, std::string_view key) {
  if (items.empty()) return -1;
  int n = FindItem(items, key, 0, static_cast<int>(items.size()) - 1);
  // A miss leaves n at -1, which ends this loop before it indexes.
  while (n > 0 &&
         items[static_cast<size_t>(n - 1)]->UpperName == items[static_cast<size_t>(n)]->UpperName) {
    --n;
  }
  return n;
}

}  // namespace kestril::testing
