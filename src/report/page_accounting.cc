#include "report/page_accounting.h"

namespace kestril {

namespace {

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

// A key's high half, which the multiplication that made it mixed best.
uint32_t TagOf(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

}  // namespace

void PageAccounting::BeginPage(PageReport* report) {
  report_ = report;
  report_->numbering = &keys_;
}

// Taken from all bits of both: the hashes words come with may differ little
// in their low ones, and sets' addresses do in their high ones.
uint64_t PageAccounting::KeyOf(uint64_t hash, const void* set) {
  return (hash ^ reinterpret_cast<uintptr_t>(set)) * kMix;
}

uint32_t PageAccounting::SetCandidates(PageReport::Entry* entry, uint64_t hash,
                                       const SharedCandidates& candidates) {
  const void* set = candidates.get();
  entry->candidates = candidates.get();
  uint32_t tag = TagOf(KeyOf(hash, set));
  size_t mask = slots_.size() - 1;
  size_t at = tag & mask;
  for (; slots_[at].number != 0; at = (at + 1) & mask) {
    const Slot& known = slots_[at];
    if (known.tag != tag) continue;
    uint32_t number = known.number - 1;
    const Pair& pair = pairs_[number];
    if (pair.word != entry->word || sets_[pair.set_number].get() != set) continue;
    entry->word = pair.word;
    entry->number = pair.key;
    entry->set_number = set_keys_[pair.set_number];
    return pair.key;
  }
  return AddPair(entry, tag, candidates, at);
}

uint32_t PageAccounting::AddPair(PageReport::Entry* entry, uint32_t tag,
                                 const SharedCandidates& candidates, size_t slot) {
  uint32_t set_number = SetNumber(candidates, entry->external);
  std::string_view kept;
  uint32_t key = keys_.PairKey(entry->word, set_keys_[set_number], &kept);
  pairs_.push_back(Pair{kept, set_number, key});
  entry->word = kept;
  entry->number = key;
  entry->set_number = set_keys_[set_number];
  slots_[slot] = Slot{tag, static_cast<uint32_t>(pairs_.size())};
  if (2 * pairs_.size() > slots_.size()) Grow(slots_);
  return key;
}

// A set is told by its address: the accounting keeps it, so that no other
// set takes that address.
uint32_t PageAccounting::SetNumber(const SharedCandidates& candidates, bool external) {
  const void* set = candidates.get();
  uint32_t tag = TagOf(reinterpret_cast<uintptr_t>(set) * kMix);
  size_t mask = set_slots_.size() - 1;
  size_t at = tag & mask;
  for (; set_slots_[at].number != 0; at = (at + 1) & mask) {
    const Slot& known = set_slots_[at];
    if (known.tag == tag && sets_[known.number - 1].get() == set) return known.number - 1;
  }
  sets_.push_back(candidates);
  set_keys_.push_back(keys_.SetKey(*candidates, external));
  set_slots_[at] = Slot{tag, static_cast<uint32_t>(sets_.size())};
  if (2 * sets_.size() > set_slots_.size()) Grow(set_slots_);
  return static_cast<uint32_t>(sets_.size() - 1);
}

// A slot's probe starts where its tag says in a table of any size.
void PageAccounting::Grow(LargeVector<Slot>& slots) {
  LargeVector<Slot> old = std::move(slots);
  slots.assign(2 * old.size(), Slot());
  size_t mask = slots.size() - 1;
  for (const Slot& known : old) {
    if (known.number == 0) continue;
    size_t at = known.tag & mask;
    while (slots[at].number != 0) at = (at + 1) & mask;
    slots[at] = known;
  }
}

}  // namespace kestril
