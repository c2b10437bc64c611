// Constant-time minimum of any range of a fixed array of positions.
#ifndef KESTRIL_BASE_RANGE_MIN_H_
#define KESTRIL_BASE_RANGE_MIN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestril {

class RangeMin {
 public:
  RangeMin() = default;
  explicit RangeMin(std::vector<uint32_t> values);

  // The smallest of values[lo..hi); requires lo < hi <= size.
  uint32_t Min(size_t lo, size_t hi) const;
  // The values, as given.
  const std::vector<uint32_t>& values() const { return values_; }

 private:
  // Values are grouped in blocks of kBlock; a range's partly covered blocks
  // are scanned, and the table answers for the whole blocks between them.
  // Tabling blocks instead of single values keeps the table an eighth of
  // the size, for runs of a hundred thousand pages of one name.
  static constexpr size_t kBlock = 8;

  uint32_t Scan(size_t lo, size_t hi) const;

  std::vector<uint32_t> values_;
  // block_levels_[j][b] is the minimum of the values in blocks [b, b + 2^j).
  std::vector<std::vector<uint32_t>> block_levels_;
};

}  // namespace kestril

#endif  // KESTRIL_BASE_RANGE_MIN_H_
