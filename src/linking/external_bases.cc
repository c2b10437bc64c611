/*
 * Merges the per-thread lists into one vector sorted by page, which Find then searches by
 * bisection.
 */
#include "linking/external_bases.h"

#include <algorithm>

namespace kestril {

void ExternalBases::Finish() {
  size_t count = by_page_.size();
  for (const Noted& noted : noted_) count += noted.size();
  by_page_.reserve(count);
  for (Noted& noted : noted_) {
    by_page_.insert(by_page_.end(), noted.begin(), noted.end());
    // Swapping with an empty vector frees the memory, which clear() would keep.
    Noted().swap(noted);
  }
  std::sort(by_page_.begin(), by_page_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::string_view ExternalBases::Find(uint32_t tree_index) const {
  auto it = std::lower_bound(by_page_.begin(), by_page_.end(), tree_index,
                             [](const auto& noted, uint32_t index) { return noted.first < index; });
  // The search may stop at a later page: with 7 and 12 noted, 8 lands on 12.
  return it != by_page_.end() && it->first == tree_index ? it->second : std::string_view();
}

}  // namespace kestril
