#include "report/page_accounting.h"

namespace kestril {

namespace {

// The slot a word's hash starts from in a table of mask + 1 slots: taken
// from all its bits, as the hashes words come with may differ little in
// their low ones.
size_t Spread(uint64_t hash, size_t mask) {
  return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

void PageAccounting::BeginPage(PageReport* report) {
  report_ = report;
  report_->numbering = this;
  for (uint32_t slot : used_) slots_[slot] = Slot();
  used_.clear();
}

PageAccounting::Slot& PageAccounting::SlotOf(std::string_view core, uint64_t hash) {
  size_t mask = slots_.size() - 1;
  for (size_t slot = Spread(hash, mask);; slot = (slot + 1) & mask) {
    Slot& entry = slots_[slot];
    if (entry.entry == kEmpty) return entry;
    if (entry.hash == hash && report_->entries[entry.entry].word == core) return entry;
  }
}

void PageAccounting::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(2 * old.size(), Slot());
  used_.clear();
  size_t mask = slots_.size() - 1;
  for (const Slot& entry : old) {
    if (entry.entry == kEmpty) continue;
    size_t slot = Spread(entry.hash, mask);
    while (slots_[slot].entry != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = entry;
    used_.push_back(static_cast<uint32_t>(slot));
  }
}

uint32_t PageAccounting::WordNumber(std::string_view core, uint64_t hash) {
  size_t mask = word_slots_.size() - 1;
  size_t slot = Spread(hash, mask);
  for (; word_slots_[slot].entry != kEmpty; slot = (slot + 1) & mask) {
    const Slot& known = word_slots_[slot];
    if (known.hash == hash && words_[known.entry] == core) return known.entry;
  }
  uint32_t number = static_cast<uint32_t>(words_.size());
  words_.emplace_back(core);
  word_slots_[slot] = Slot{hash, number};
  if (2 * words_.size() > word_slots_.size()) {
    std::vector<Slot> old = std::move(word_slots_);
    word_slots_.assign(2 * old.size(), Slot());
    mask = word_slots_.size() - 1;
    for (const Slot& entry : old) {
      if (entry.entry == kEmpty) continue;
      size_t at = Spread(entry.hash, mask);
      while (word_slots_[at].entry != kEmpty) at = (at + 1) & mask;
      word_slots_[at] = entry;
    }
  }
  return number;
}

PageReport::Entry* PageAccounting::CountTieTo(std::string_view core, uint64_t hash,
                                              const TFileItem* target, uint32_t* entry_index) {
  PageReport::Entry* added = CountTie(core, hash, target != nullptr, entry_index);
  if (added) added->linked_to = target;
  return added;
}

PageReport::Entry* PageAccounting::CountExternalTie(std::string_view core, uint64_t hash,
                                                    uint32_t linked, uint32_t* entry_index) {
  PageReport::Entry* added = CountTie(core, hash, linked != ExternalEntries::kNone, entry_index);
  if (added) {
    added->external = true;
    added->linked_external = linked;
  }
  return added;
}

PageReport::Entry* PageAccounting::CountTie(std::string_view core, uint64_t hash, bool linked,
                                            uint32_t* entry_index) {
  if (linked) {
    ++report_->uncertain;
  } else {
    ++report_->ties;
  }
  Slot& slot = SlotOf(core, hash);
  if (slot.entry != kEmpty) {
    ++report_->entries[slot.entry].occurrences;
    if (entry_index) *entry_index = slot.entry;
    return nullptr;
  }
  slot = Slot{hash, static_cast<uint32_t>(report_->entries.size())};
  if (entry_index) *entry_index = slot.entry;
  used_.push_back(static_cast<uint32_t>(&slot - slots_.data()));
  uint32_t number = WordNumber(core, hash);
  report_->entries.push_back(
      {words_[number], 1, nullptr, nullptr, number, PageReport::kUnnumbered});
  PageReport::Entry* added = &report_->entries.back();
  if (2 * used_.size() > slots_.size()) Grow();
  return added;
}

size_t PageAccounting::SetSlotOf(const void* set, size_t mask) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(set) * 0x9E3779B97F4A7C15ull) >> 20) &
         mask;
}

void PageAccounting::SetCandidates(PageReport::Entry* entry, SharedCandidates candidates) {
  entry->candidates = candidates.get();
  size_t mask = set_slots_.size() - 1;
  size_t slot = SetSlotOf(candidates.get(), mask);
  for (; set_slots_[slot].set != nullptr; slot = (slot + 1) & mask) {
    if (set_slots_[slot].set == candidates.get()) {
      entry->set_number = set_slots_[slot].number;
      return;
    }
  }
  entry->set_number = static_cast<uint32_t>(sets_.size());
  set_slots_[slot] = SetSlot{candidates.get(), entry->set_number};
  sets_.push_back(std::move(candidates));
  if (2 * sets_.size() > set_slots_.size()) {
    std::vector<SetSlot> old = std::move(set_slots_);
    set_slots_.assign(2 * old.size(), SetSlot());
    mask = set_slots_.size() - 1;
    for (const SetSlot& known : old) {
      if (known.set == nullptr) continue;
      size_t at = SetSlotOf(known.set, mask);
      while (set_slots_[at].set != nullptr) at = (at + 1) & mask;
      set_slots_[at] = known;
    }
  }
}

}  // namespace kestril
