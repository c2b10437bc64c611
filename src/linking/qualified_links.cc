/*
 * Keeps each word's header, bytes and link head back to back in large blocks, and finds them
 * through an open-addressed table of 64-bit slots. A slot holds the key's upper half and the
 * word's place, so most mismatches are rejected without touching a block. Keep must follow a
 * failed Find for the same word, as it does not look for duplicates. Reaching either bound drops
 * table and blocks together, since slots point into the blocks.
 */
#include "linking/qualified_links.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "os/platform.h"

namespace kestril {

namespace {

constexpr uint64_t kCheckMask = ~uint64_t{0} << 32;
constexpr unsigned kBlockShift = 23;
static_assert(QualifiedLinks::kBlockBytes == size_t{1} << kBlockShift);
// A slot's lower half: the cache lines its kept word spans, then its place
// plus one.
constexpr unsigned kLinesShift = 27;
// The low 27 bits hold place plus one, so a used slot is never 0, even for the first word under a
// key whose upper half is 0.
constexpr uint64_t kPlaceMask = (uint64_t{1} << kLinesShift) - 1;
constexpr uint64_t kMaxLines = (uint64_t{1} << (32 - kLinesShift)) - 1;
static_assert((QualifiedLinks::kMaxBytes >> kBlockShift << kBlockShift) + 1 <= kPlaceMask);
constexpr size_t kLineBytes = 64;

// Where a key's probing starts: from its upper half, which its slot keeps,
// so that growing needs no key again.
size_t Home(uint64_t key_or_slot, size_t mask) { return (key_or_slot >> 32) & mask; }

}  // namespace

QualifiedLinks::~QualifiedLinks() { Clear(); }

// The slot must not be empty. A stored 0x800011 means place 0x800010: block 1, offset 16.
const char* QualifiedLinks::KeptAt(uint64_t slot) const {
  uint64_t place = (slot & kPlaceMask) - 1;
  return blocks_[place >> kBlockShift] + (place & (kBlockBytes - 1));
}

bool QualifiedLinks::Find(std::string_view word, uint64_t key, Link& link, uint32_t& number) {
  // Counted even while the table is empty, because Busy judges the page by its lookups, not its
  // hits.
  ++finds_;
  if (slots_.empty()) return false;
  size_t mask = slots_.size() - 1;
  uint64_t check = key & kCheckMask;
  for (size_t slot = Home(key, mask); slots_[slot] != 0; slot = (slot + 1) & mask) {
    if ((slots_[slot] & kCheckMask) != check) continue;
    const char* at = KeptAt(slots_[slot]);
    Header header;
    // Kept words are packed without padding, so a header may be misaligned and is copied out
    // rather than read in place.
    std::memcpy(&header, at, sizeof header);
    const char* kept_word = at + sizeof header;
    // Different words can share a key's upper half; only the bytes decide.
    if (std::string_view(kept_word, header.word_size) != word) continue;
    link = {header.run, header.target, header.tied != 0,
            std::string_view(kept_word + header.word_size, header.head_size), header.accounted};
    number = header.number;
    last_ = const_cast<char*>(at);
    return true;
  }
  return false;
}

void QualifiedLinks::PrefetchSlot(uint64_t key) const {
  if (slots_.empty()) return;
  __builtin_prefetch(&slots_[Home(key, slots_.size() - 1)]);
}

// Only the first slot probed: most words are found there. All of the kept
// word is asked for, its head too, which the link is written from.
void QualifiedLinks::PrefetchWord(uint64_t key) const {
  if (slots_.empty()) return;
  uint64_t slot = slots_[Home(key, slots_.size() - 1)];
  // An empty slot has no place to follow, and another key's word would be fetched for nothing.
  if (slot == 0 || (slot & kCheckMask) != (key & kCheckMask)) return;
  const char* kept = KeptAt(slot);
  uint64_t lines = (slot >> kLinesShift) & kMaxLines;
  for (uint64_t line = 0; line < lines; ++line) __builtin_prefetch(kept + kLineBytes * line);
}

uint32_t QualifiedLinks::Keep(std::string_view word, uint64_t key, const Link& link) {
  size_t size = sizeof(Header) + word.size() + link.head.size();
  if (size > kBlockBytes) return kNone;  // never met in practice; found again by resolving
  // Comes before the block check, which then sees no blocks and allocates one. Clearing also frees
  // the bytes that heads from earlier Finds view.
  if (words_ + 1 > kMaxWords) Clear();
  if (blocks_.empty() || block_used_ + size > kBlockBytes) {
    if (blocks_.size() == kMaxBytes / kBlockBytes) Clear();
    // Blocks of their own, not one growing buffer: kept words never move,
    // and memory is touched once.
    char* block = AllocateLargeBlock(kBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
    blocks_.push_back(block);
    block_used_ = 0;
  }
  // Keeps half the slots empty so that probing ends: the 513th word finds 1026 > 1024 and doubles
  // the table.
  if (2 * (words_ + 1) > slots_.size()) Grow();
  size_t mask = slots_.size() - 1;
  size_t slot = Home(key, mask);
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  uint64_t place = ((blocks_.size() - 1) << kBlockShift) | block_used_;
  // A word at offset 60 of a line with 72 bytes spans (60 + 72 + 63) / 64 = 3 lines. Larger counts
  // are capped at 31, which limits only prefetching.
  uint64_t lines = std::min<uint64_t>(
      (block_used_ % kLineBytes + size + kLineBytes - 1) / kLineBytes, kMaxLines);
  slots_[slot] = (key & kCheckMask) | lines << kLinesShift | (place + 1);
  ++words_;
  uint32_t number = static_cast<uint32_t>(words_ - 1);
  Header header{link.run,
                link.target,
                static_cast<uint32_t>(word.size()),
                static_cast<uint32_t>(link.head.size()),
                link.tied,
                number,
                kNone};
  char* at = blocks_.back() + block_used_;
  last_ = at;
  std::memcpy(at, &header, sizeof header);
  std::memcpy(at + sizeof header, word.data(), word.size());
  std::memcpy(at + sizeof header + word.size(), link.head.data(), link.head.size());
  block_used_ += size;
  return number;
}

void QualifiedLinks::SetAccounted(uint32_t number, uint32_t accounted) {
  if (last_ == nullptr) return;
  Header header;
  std::memcpy(&header, last_, sizeof header);
  // Another word may have been found or kept since; its header must not take this number.
  if (header.number != number) return;
  header.accounted = accounted;
  std::memcpy(last_, &header, sizeof header);
}

void QualifiedLinks::Grow() {
  LargeVector<uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : 2 * old.size(), 0);
  size_t mask = slots_.size() - 1;
  for (uint64_t kept : old) {
    if (kept == 0) continue;
    size_t slot = Home(kept, mask);
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    // The slot moves unchanged, as places do not depend on the table's size; last_ stays good too.
    slots_[slot] = kept;
  }
}

void QualifiedLinks::Clear() {
  slots_.clear();
  words_ = 0;
  for (char* block : blocks_) FreeLargeBlock(block, kBlockBytes);
  blocks_.clear();
  block_used_ = 0;
  last_ = nullptr;
}

}  // namespace kestril
