/*
 * Hashes words and keeps the memo's table when Find can't simply add to it. Find calls
 * AddAfterMaking when one more word would fill the slots past half; that doubles them or, at 4096
 * outcomes, empties them. Slots and outcomes name each other, so both must change together.
 */
#include "linking/page_word_memo.h"

#include <cstring>

namespace kestril {

namespace {

uint64_t Mix(uint64_t h, uint64_t bytes) {
  h = (h ^ bytes) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

}  // namespace

uint64_t WordBytesHash(std::string_view word) {
  // Starting from the length keeps "a" apart from "a" and a zero byte, whose padded tails are
  // equal.
  uint64_t h = word.size();
  size_t at = 0;
  for (; at + 8 <= word.size(); at += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, word.data() + at, 8);
    h = Mix(h, bytes);
  }
  size_t rest = word.size() - at;
  if (rest == 0) return h;
  uint64_t bytes = 0;
  if (at >= 8) {
    // The last bytes as the end of the eight before them: no call to copy a
    // number of bytes known only now.
    std::memcpy(&bytes, word.data() + word.size() - 8, 8);
    // With 9 bytes, rest is 1: bytes 1 to 8 are loaded, and on a little-endian machine the shift
    // by 56 drops the seven already hashed.
    bytes >>= 8 * (8 - rest);
  } else {
    std::memcpy(&bytes, word.data() + at, rest);
  }
  return Mix(h, bytes);
}

void PageWordMemo::BeginPage() {
  for (const Outcome& outcome : outcomes_) slots_[outcome.slot] = 0;
  outcomes_.clear();
}

PageWordMemo::Outcome& PageWordMemo::AddAfterMaking(std::string_view word, uint64_t hash) {
  if (outcomes_.size() >= kMaxOutcomes) {
    BeginPage();
  } else {
    Grow();
  }
  // Only now, as Grow changes the mask.
  size_t slot = SlotOf(hash);
  slots_[slot] = (hash >> 32 << 32) | (outcomes_.size() + 1);
  return outcomes_.emplace_back(
      Outcome{word, hash, {}, false, 0, 0, kNoEntry, static_cast<uint32_t>(slot), 0});
}

size_t PageWordMemo::SlotOf(uint64_t hash) const {
  size_t slot = hash & mask_;
  while (slots_[slot] != 0) slot = (slot + 1) & mask_;
  return slot;
}

void PageWordMemo::Grow() {
  slots_.assign(2 * slots_.size(), 0);
  mask_ = slots_.size() - 1;
  for (uint32_t i = 0; i < outcomes_.size(); ++i) {
    size_t slot = SlotOf(outcomes_[i].hash);
    slots_[slot] = (outcomes_[i].hash >> 32 << 32) | (i + 1);
    // BeginPage clears by this number; a stale one would leave a slot naming a forgotten outcome.
    outcomes_[i].slot = static_cast<uint32_t>(slot);
  }
}

}  // namespace kestril
