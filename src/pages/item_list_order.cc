#include "pages/item_list_order.h"

#include <utility>

namespace kestril {

namespace {

int Compare(std::string_view a, std::string_view b) {
  int order = a.compare(b);  // char_traits<char> compares as unsigned bytes
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// One partition-and-loop round of the quicksort; the left part goes on
// `pending` instead of the call stack, which leaves the same order because
// the parts never overlap.
void QuickSort(std::vector<TFileItem*>& items, int left, int right) {
  std::vector<std::pair<int, int>> pending = {{left, right}};
  while (!pending.empty()) {
    auto [l, r] = pending.back();
    pending.pop_back();
    for (;;) {
      int i = l;
      int j = r;
      const TFileItem* pivot = items[static_cast<size_t>((l + r) / 2)];
      do {
        while (CompareItems(*items[static_cast<size_t>(i)], *pivot) < 0) ++i;
        while (CompareItems(*items[static_cast<size_t>(j)], *pivot) > 0) --j;
        if (i <= j) {
          std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (l < j) pending.emplace_back(l, j);
      l = i;
      if (i >= r) break;
    }
  }
}

}  // namespace

int CompareItems(const TFileItem& a, const TFileItem& b) {
  return Compare(a.UpperName, b.UpperName);
}

void SortItemList(std::vector<TFileItem*>& items) {
  if (!items.empty()) QuickSort(items, 0, static_cast<int>(items.size()) - 1);
  for (size_t i = 0; i < items.size(); ++i) items[i]->ListIndex = static_cast<uint32_t>(i);
}

}  // namespace kestril
