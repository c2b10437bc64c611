#include "report/page_accounting.h"

#include <algorithm>
#include <cstring>

namespace kestril {

namespace {

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

}  // namespace

void PageAccounting::BeginPage(PageReport* report) {
  report_ = report;
  report_->numbering = &keys_;
}

bool PageAccounting::RecentPair::Holds(const void* candidates, std::string_view other) const {
  if (set != candidates || size != other.size()) return false;
  if (size == 0) return true;
  if (size <= kKeptBytes) return std::memcmp(start, other.data(), size) == 0;
  return std::memcmp(word, other.data(), size) == 0;
}

// Every thread meets most pairs: those not met lately are looked up in the
// keys, where a pair keyed before is found without a lock, rather than
// copied into a table of each thread's own.
uint32_t PageAccounting::SetCandidates(PageReport::Entry* entry, uint64_t hash,
                                       const SharedCandidates& candidates) {
  const void* set = candidates.get();
  entry->candidates = candidates.get();
  // Taken from all bits of both: the hashes words come with may differ
  // little in their low ones, and sets' addresses do in their high ones.
  uint64_t mixed = (hash ^ reinterpret_cast<uintptr_t>(set)) * kMix;
  RecentPair& recent = recent_[mixed >> (64 - kRecentBits)];
  if (!recent.Holds(set, entry->word)) {
    uint32_t set_key = set_keys_[SetNumber(candidates, entry->external)];
    std::string_view kept;
    uint32_t key = keys_.PairKey(entry->word, set_key, &kept);
    recent = RecentPair{set, kept.data(), static_cast<uint32_t>(kept.size()), key, set_key};
    if (!kept.empty()) {
      std::memcpy(recent.start, kept.data(), std::min(kept.size(), RecentPair::kKeptBytes));
    }
  }
  entry->word = std::string_view(recent.word, recent.size);
  entry->number = recent.key;
  entry->set_number = recent.set_key;
  return recent.key;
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
