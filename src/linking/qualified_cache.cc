#include "linking/qualified_cache.h"

#include "pages/name_hash.h"

namespace kestril {

namespace {

// The slot a pair's hash starts from in a table of mask + 1 slots: taken
// from all its bits, as qualifiers' hashes may differ little in their low
// ones.
size_t Spread(uint64_t hash, size_t mask) {
  return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

uint64_t QualifiedCache::Hash(uint32_t run, std::string_view qualifier) {
  return NameHash(qualifier) ^ (uint64_t{run} * 0x9E3779B97F4A7C15ull);
}

// The slot that holds the pair, or the empty slot where it would go.
size_t QualifiedCache::SlotOf(uint64_t hash, uint32_t run, std::string_view qualifier) const {
  size_t mask = slots_.size() - 1;
  for (size_t slot = Spread(hash, mask);; slot = (slot + 1) & mask) {
    const Entry& entry = slots_[slot];
    if (entry.run == kEmpty) return slot;
    if (entry.hash == hash && entry.run == run &&
        std::string_view(bytes_).substr(entry.offset, entry.length) == qualifier) {
      return slot;
    }
  }
}

QualifiedChoice* QualifiedCache::Find(uint32_t run, std::string_view qualifier) {
  if (slots_.empty()) return nullptr;
  Entry& entry = slots_[SlotOf(Hash(run, qualifier), run, qualifier)];
  return entry.run == kEmpty ? nullptr : &entry.choice;
}

QualifiedChoice* QualifiedCache::Insert(uint32_t run, std::string_view qualifier,
                                        QualifiedChoice choice) {
  if (used_ >= kMaxEntries) {
    slots_.clear();
    used_ = 0;
    bytes_.clear();
  }
  if (2 * (used_ + 1) > slots_.size()) Grow();
  uint64_t hash = Hash(run, qualifier);
  Entry& entry = slots_[SlotOf(hash, run, qualifier)];
  if (entry.run == kEmpty) {
    ++used_;
    entry = Entry{hash, run, static_cast<uint32_t>(qualifier.size()), bytes_.size(), {}};
    bytes_ += qualifier;
  }
  entry.choice = std::move(choice);
  return &entry.choice;
}

void QualifiedCache::Grow() {
  std::vector<Entry> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : 2 * old.size(), Entry{});
  size_t mask = slots_.size() - 1;
  for (Entry& entry : old) {
    if (entry.run == kEmpty) continue;
    size_t slot = Spread(entry.hash, mask);
    while (slots_[slot].run != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = std::move(entry);
  }
}

}  // namespace kestril
