// A hash of names taken after case folding, so that a word of any case finds
// the pages of its name; built one byte at a time as the scanner meets them.
#ifndef KESTRIL_PAGES_NAME_HASH_H_
#define KESTRIL_PAGES_NAME_HASH_H_

#include <cstdint>
#include <string_view>

#include "base/ascii_case.h"

namespace kestril {

// A case-blind hash built one byte at a time, so that the page scanner can
// compute it while it finds the word.
class NameHasher {
 public:
  static constexpr uint64_t kStart = 5381;
  // The state after `state` and one more byte that folds to `folded`.
  static uint64_t Step(uint64_t state, unsigned char folded) { return state * 33 + folded; }
  static uint64_t Finish(uint64_t state) {
    uint64_t h = state * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }

  void Add(char c) { state_ = Step(state_, AsciiFold(c)); }
  uint64_t Finish() const { return Finish(state_); }

 private:
  uint64_t state_ = kStart;
};

inline uint64_t NameHash(std::string_view name) {
  NameHasher hasher;
  for (char c : name) hasher.Add(c);
  return hasher.Finish();
}

}  // namespace kestril

#endif  // KESTRIL_PAGES_NAME_HASH_H_
