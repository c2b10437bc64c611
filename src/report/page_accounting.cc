#include "report/page_accounting.h"

namespace kestril {

namespace {

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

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
  size_t at = FindTaggedSlot(slots_, tag, [&](uint32_t number) {
    const Pair& pair = pairs_[number];
    return pair.word == entry->word && sets_[pair.set_number].get() == set;
  });
  uint32_t number =
      slots_[at].number != 0 ? slots_[at].number - 1 : AddPair(entry, tag, candidates, at);
  const Pair& pair = pairs_[number];
  entry->word = pair.word;
  entry->number = pair.key;
  entry->set_number = set_keys_[pair.set_number];
  return pair.key;
}

uint32_t PageAccounting::AddPair(PageReport::Entry* entry, uint32_t tag,
                                 const SharedCandidates& candidates, size_t slot) {
  uint32_t set_number = SetNumber(candidates, entry->external);
  std::string_view kept;
  uint32_t key = keys_.PairKey(entry->word, set_keys_[set_number], &kept);
  pairs_.push_back(Pair{kept, set_number, key});
  auto number = static_cast<uint32_t>(pairs_.size() - 1);
  FillTaggedSlot(slots_, slot, tag, number, pairs_.size());
  return number;
}

// A set is told by its address: the accounting keeps it, so that no other
// set takes that address.
uint32_t PageAccounting::SetNumber(const SharedCandidates& candidates, bool external) {
  const void* set = candidates.get();
  uint32_t tag = TagOf(reinterpret_cast<uintptr_t>(set) * kMix);
  size_t at =
      FindTaggedSlot(set_slots_, tag, [&](uint32_t number) { return sets_[number].get() == set; });
  if (set_slots_[at].number != 0) return set_slots_[at].number - 1;
  sets_.push_back(candidates);
  set_keys_.push_back(keys_.SetKey(*candidates, external));
  auto number = static_cast<uint32_t>(sets_.size() - 1);
  FillTaggedSlot(set_slots_, at, tag, number, sets_.size());
  return number;
}

}  // namespace kestril
