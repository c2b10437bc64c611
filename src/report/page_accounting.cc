#include "report/page_accounting.h"

namespace kestril {

void PageAccounting::BeginPage(PageReport* report) {
  report_ = report;
  report_->numbering = this;
}

// Taken from all bits of both: the hashes words come with may differ little
// in their low ones, and sets' addresses do in their high ones.
uint64_t PageAccounting::KeyOf(uint64_t hash, const void* set) {
  return (hash ^ reinterpret_cast<uintptr_t>(set)) * 0x9E3779B97F4A7C15ull;
}

void PageAccounting::SetCandidates(PageReport::Entry* entry, uint64_t hash,
                                   const SharedCandidates& candidates) {
  const void* set = candidates.get();
  entry->candidates = candidates.get();
  uint64_t key = KeyOf(hash, set);
  size_t mask = slots_.size() - 1;
  size_t at = (key >> 32) & mask;
  for (; slots_[at].set != nullptr; at = (at + 1) & mask) {
    const Slot& known = slots_[at];
    if (known.key == key && known.set == set && known.word == entry->word) {
      entry->word = known.word;
      entry->number = known.number;
      return;
    }
  }
  std::string_view word = words_.emplace_back(entry->word);
  sets_.push_back(candidates);
  slots_[at] = Slot{key, set, word, pairs_};
  entry->word = word;
  entry->number = pairs_++;
  if (2 * size_t{pairs_} > slots_.size()) Grow();
}

void PageAccounting::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(2 * old.size(), Slot());
  size_t mask = slots_.size() - 1;
  for (const Slot& known : old) {
    if (known.set == nullptr) continue;
    size_t at = (known.key >> 32) & mask;
    while (slots_[at].set != nullptr) at = (at + 1) & mask;
    slots_[at] = known;
  }
}

}  // namespace kestril
