#include "pages/page_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kestril {

namespace {

// Orders names read backwards, case folded.
bool BackwardsLess(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 1; i <= common; ++i) {
    unsigned char x = AsciiFold(a[a.size() - i]);
    unsigned char y = AsciiFold(b[b.size() - i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Compares the case-folded `name` with the upper-case `key`, both read
// backwards, in the order BackwardsLess sorts by: 0 when `name` ends with
// `key` (kSuffix) or equals it (kWhole). Owners' names share long ends:
// eight bytes are compared at a time, and the first of them that differs
// from the end, the highest, decides.
int CompareBackwards(std::string_view name, std::string_view key, OwnerMatch match) {
  size_t common = std::min(name.size(), key.size());
  const char* name_end = name.data() + name.size();
  const char* key_end = key.data() + key.size();
  size_t i = 0;  // bytes compared from the end
  for (; i + 8 <= common; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, name_end - i - 8, 8);
    std::memcpy(&y, key_end - i - 8, 8);
    uint64_t differ = FoldEight(x) ^ y;
    if (differ == 0) continue;
    unsigned shift = static_cast<unsigned>(63 - std::countl_zero(differ)) / 8 * 8;
    return ((FoldEight(x) >> shift) & 0xFF) < ((y >> shift) & 0xFF) ? -1 : 1;
  }
  for (++i; i <= common; ++i) {
    unsigned char x = AsciiFold(name_end[-static_cast<ptrdiff_t>(i)]);
    unsigned char y = static_cast<unsigned char>(key_end[-static_cast<ptrdiff_t>(i)]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (name.size() < key.size()) return -1;
  return (match == OwnerMatch::kWhole && name.size() > key.size()) ? 1 : 0;
}

// The filter has at least 16 bits per name: few words that name nothing
// get past it, and it stays small enough for the nearest caches.
size_t FilterWordCount(size_t names) {
  size_t words = 64;
  while (words * 64 < 16 * names) words *= 2;
  return words;
}

}  // namespace

PageIndex::PageIndex(const PageTree& tree, Completion completion) : tree_(tree) {
  BuildRuns();
  if (completion == Completion::kNow) CompleteForLinking();
}

void PageIndex::CompleteForLinking() {
  BuildDottedNames();
  for (NameRun& run : runs_) {
    if (run.count >= 2) BuildRunOrders(run);
  }
}

void PageIndex::BuildDottedNames() {
  const std::vector<TFileItem*>& order = tree_.TreeOrder;
  // A page's dotted name is its owner's, a full stop and its own name, and
  // owners come first in tree order. The lengths come first, so that the
  // block is allocated once and never moves while names are copied within it.
  std::vector<uint64_t> lengths(order.size());
  uint64_t total = 0;
  for (const TFileItem* page : order) {
    uint64_t owner = page->Owner ? lengths[page->Owner->TreeIndex] + 1 : 0;
    lengths[page->TreeIndex] = owner + page->Name.size();
    total += lengths[page->TreeIndex];
  }
  dotted_names_.reserve(total);
  dotted_name_ends_.reserve(order.size());
  for (const TFileItem* page : order) {
    if (page->Owner != nullptr) {
      std::string_view owner = DottedName(*page->Owner);
      dotted_names_.append(owner.data(), owner.size());
      dotted_names_ += '.';
    }
    dotted_names_ += page->Name;
    dotted_name_ends_.push_back(dotted_names_.size());
  }
}

std::string_view PageIndex::OwnerDottedName(const TFileItem& page) const {
  return page.Owner ? DottedName(*page.Owner) : std::string_view();
}

void PageIndex::BuildRuns() {
  const std::vector<TFileItem*>& items = tree_.ItemList;
  for (size_t i = 0; i < items.size();) {
    NameRun run;
    run.id = static_cast<uint32_t>(runs_.size());
    run.first = static_cast<uint32_t>(i);
    for (; i < items.size() && items[i]->UpperName == items[run.first]->UpperName; ++i) {
      TFileItem* page = items[i];
      if (!run.class_page && page->OwnerCount == 2 && page->IsContainer()) run.class_page = page;
      if (!page->Owner) run.root = page;
    }
    run.count = static_cast<uint32_t>(i) - run.first;
    runs_.push_back(std::move(run));
  }
  IndexRunNames();
}

void PageIndex::IndexRunNames() {
  size_t capacity = 16;
  while (capacity < 2 * runs_.size()) capacity *= 2;
  name_slots_.assign(capacity, NameSlot{});
  name_mask_ = capacity - 1;
  name_filter_mask_ = FilterWordCount(runs_.size()) - 1;
  name_filter_.assign(name_filter_mask_ + 1, 0);
  // The names are copied together so that comparing a word with one seldom
  // leaves the cache.
  for (const NameRun& run : runs_) run_name_bytes_ += Item(run.first)->UpperName;
  size_t offset = 0;
  for (uint32_t r = 0; r < runs_.size(); ++r) {
    std::string_view name(run_name_bytes_.data() + offset, Item(runs_[r].first)->UpperName.size());
    offset += name.size();
    run_names_.push_back(name);
    uint64_t hash = NameHash(name);
    name_filter_[(hash >> 32) & name_filter_mask_] |= FilterBits(hash);
    size_t slot = hash & name_mask_;
    while (name_slots_[slot].run != kNoRun) slot = (slot + 1) & name_mask_;
    NameSlot& entry = name_slots_[slot];
    entry.hash = static_cast<uint32_t>(hash);
    entry.run = r;
    entry.name_size = static_cast<uint16_t>(std::min<size_t>(name.size(), UINT16_MAX));
    name.copy(entry.name, kSlotNameBytes);
  }
}

void PageIndex::BuildRunOrders(NameRun& run) {
  std::vector<uint32_t> pages;
  for (uint32_t i = run.first; i < run.first + run.count; ++i) pages.push_back(Item(i)->TreeIndex);
  auto first_positions = [this](const std::vector<uint32_t>& order) {
    std::vector<uint32_t> positions;
    positions.reserve(order.size());
    for (uint32_t tree_index : order) positions.push_back(Page(tree_index)->ListIndex);
    return RangeMin(std::move(positions));
  };

  run.by_tree = pages;
  std::sort(run.by_tree.begin(), run.by_tree.end());
  run.by_tree_first = first_positions(run.by_tree);

  std::vector<uint32_t> by_owner_suffix;
  for (uint32_t tree_index : pages) {
    if (Page(tree_index)->Owner) by_owner_suffix.push_back(tree_index);
  }
  std::sort(by_owner_suffix.begin(), by_owner_suffix.end(), [this](uint32_t a, uint32_t b) {
    return BackwardsLess(OwnerDottedName(*Page(a)), OwnerDottedName(*Page(b)));
  });
  // The names themselves are kept, so that a search among them touches no page.
  run.owners_by_suffix.reserve(by_owner_suffix.size());
  for (uint32_t tree_index : by_owner_suffix) {
    run.owners_by_suffix.push_back(OwnerDottedName(*Page(tree_index)));
  }
  if (!by_owner_suffix.empty()) run.owners_by_suffix_first = first_positions(by_owner_suffix);
}

std::pair<size_t, size_t> PageIndex::OwnersEndingWith(const NameRun& run, std::string_view upper,
                                                      OwnerMatch match) const {
  const std::vector<std::string_view>& order = run.owners_by_suffix;
  auto compare = [&](std::string_view owner) { return CompareBackwards(owner, upper, match); };
  auto lo = std::partition_point(order.begin(), order.end(),
                                 [&](std::string_view o) { return compare(o) < 0; });
  // Few owners match as a rule: their end is looked for in steps that
  // double from the first, each step a name read from far away in memory.
  auto matches = [&](std::string_view o) { return compare(o) == 0; };
  auto known = lo;  // the matches end after it
  ptrdiff_t step = 1;
  while (order.end() - known > step && matches(known[step - 1])) {
    known += step;
    step *= 2;
  }
  auto last = order.end() - known > step ? known + step : order.end();
  auto hi = std::partition_point(known, last, matches);
  return {static_cast<size_t>(lo - order.begin()), static_cast<size_t>(hi - order.begin())};
}

const NameRun* PageIndex::FindRun(std::string_view name, uint64_t hash) const {
  if (!MayName(hash)) return nullptr;
  for (size_t slot = hash & name_mask_; name_slots_[slot].run != kNoRun;
       slot = (slot + 1) & name_mask_) {
    const NameSlot& entry = name_slots_[slot];
    if (entry.hash == static_cast<uint32_t>(hash) && SlotNames(entry, name)) {
      return &runs_[entry.run];
    }
  }
  return nullptr;
}

bool PageIndex::SlotNames(const NameSlot& slot, std::string_view name) const {
  if (name.size() > kSlotNameBytes) return FoldsTo(name, run_names_[slot.run]);
  return name.size() == slot.name_size && FoldsTo(name, std::string_view(slot.name, name.size()));
}

TFileItem* PageIndex::FindClassPage(std::string_view upper_name) const {
  // The names in the index are upper case already, so an exact comparison
  // is all that is left for a name that is not.
  const NameRun* run = FindRun(upper_name);
  if (!run || Item(run->first)->UpperName != upper_name) return nullptr;
  return run->class_page;
}

}  // namespace kestril
