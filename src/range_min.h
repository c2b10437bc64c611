// Constant-time minimum of any range of a fixed array of positions.
#ifndef KESTRIL_RANGE_MIN_H_
#define KESTRIL_RANGE_MIN_H_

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

 private:
  // levels_[j][i] is the minimum of values[i .. i + 2^j).
  std::vector<std::vector<uint32_t>> levels_;
};

}  // namespace kestril

#endif  // KESTRIL_RANGE_MIN_H_
