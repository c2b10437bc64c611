// A hash for tables keyed by lists of numbers.
#ifndef KESTRIL_BASE_NUMBERS_HASH_H_
#define KESTRIL_BASE_NUMBERS_HASH_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kestril {

// Hashes the bytes of the numbers: the same list, the same hash.
struct NumbersHash {
  size_t operator()(const std::vector<uint32_t>& numbers) const {
    return std::hash<std::string_view>()(std::string_view(
        reinterpret_cast<const char*>(numbers.data()), numbers.size() * sizeof(uint32_t)));
  }
};

}  // namespace kestril

#endif  // KESTRIL_BASE_NUMBERS_HASH_H_
