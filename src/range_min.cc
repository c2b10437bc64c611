/*
 * Precomputes minima of windows of width 1, 2, 4 and so on, each row from the one before.
 */
#include "range_min.h"

#include <algorithm>
#include <bit>

namespace kestril {

RangeMin::RangeMin(std::vector<uint32_t> values) {
  size_t n = values.size();
  levels_.push_back(std::move(values));
  for (size_t width = 2; width <= n; width *= 2) {
    const std::vector<uint32_t>& below = levels_.back();
    std::vector<uint32_t> level(n - width + 1);
    for (size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + width / 2]);
    levels_.push_back(std::move(level));
  }
}

uint32_t RangeMin::Min(size_t lo, size_t hi) const {
  // Two windows that may overlap cover the range: for [2, 7) the level is 2, and the windows start
  // at 2 and 3.
  size_t level = static_cast<size_t>(std::bit_width(hi - lo)) - 1;
  const std::vector<uint32_t>& row = levels_[level];
  return std::min(row[lo], row[hi - (size_t{1} << level)]);
}

}  // namespace kestril
