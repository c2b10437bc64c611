/*
 * Finds range minima from a table over blocks of values, with short scans at the edges. The
 * constructor stores each whole block's minimum, then builds rows that cover twice as many blocks
 * as the row below. Min reads two entries of one row and scans what lies outside the whole blocks.
 */
#include "base/range_min.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace kestril {

RangeMin::RangeMin(std::vector<uint32_t> values) : values_(std::move(values)) {
  size_t blocks = values_.size() / kBlock;  // a last, partial block is always scanned
  if (blocks == 0) return;
  std::vector<uint32_t> block_mins(blocks);
  for (size_t b = 0; b < blocks; ++b) block_mins[b] = Scan(b * kBlock, (b + 1) * kBlock);
  block_levels_.push_back(std::move(block_mins));
  for (size_t width = 2; width <= blocks; width *= 2) {
    // Used only before the push_back below, which may move the rows and leave this reference
    // dangling.
    const std::vector<uint32_t>& below = block_levels_.back();
    std::vector<uint32_t> level(blocks - width + 1);
    for (size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + width / 2]);
    block_levels_.push_back(std::move(level));
  }
}

// An empty range gives the largest uint32_t, which changes no minimum.
uint32_t RangeMin::Scan(size_t lo, size_t hi) const {
  uint32_t smallest = std::numeric_limits<uint32_t>::max();
  for (size_t i = lo; i < hi; ++i) smallest = std::min(smallest, values_[i]);
  return smallest;
}

uint32_t RangeMin::Min(size_t lo, size_t hi) const {
  size_t first_block = (lo + kBlock - 1) / kBlock;  // the whole blocks: [first_block, end_block)
  size_t end_block = hi / kBlock;
  if (first_block >= end_block) return Scan(lo, hi);
  size_t level = static_cast<size_t>(std::bit_width(end_block - first_block)) - 1;
  const std::vector<uint32_t>& row = block_levels_[level];
  // The two entries may overlap, which does a minimum no harm. For [5, 34) the whole blocks are 1
  // to 3, so level is 1: row[1] covers blocks 1 and 2, row[2] covers 2 and 3, and the scans take
  // [5, 8) and [32, 34).
  uint32_t whole = std::min(row[first_block], row[end_block - (size_t{1} << level)]);
  return std::min({whole, Scan(lo, first_block * kBlock), Scan(end_block * kBlock, hi)});
}

}  // namespace kestril
