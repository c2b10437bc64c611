/*
 * Turns a finished page tree into lookups by name. The constructor first fills the dotted names in
 * tree order, then cuts the sorted ItemList into runs of equal names; that order matters, because
 * sorting a run by owner reads those dotted names. A lookup hashes the name without regard to case
 * and lands on its run. The index holds references and views into the tree, so the tree must
 * outlive it with its order and names unchanged.
 */
#include "page_index.h"

#include <algorithm>

namespace kestril {

namespace {

unsigned char Fold(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// Orders names read backwards, case folded.
bool BackwardsLess(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  // Walks from the last character: "P.AX" and "P.BX" agree on X, then A puts the first one ahead.
  for (size_t i = 1; i <= common; ++i) {
    unsigned char x = Fold(a[a.size() - i]);
    unsigned char y = Fold(b[b.size() - i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

// Folds as FoldedEqual does, since keys that compare equal must hash alike for the map to find
// them.
size_t FoldedHash::operator()(std::string_view text) const {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) hash = (hash ^ Fold(c)) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

bool FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

PageIndex::PageIndex(const PageTree& tree) : tree_(tree) {
  dotted_names_.resize(tree.TreeOrder.size());
  for (const TFileItem* page : tree.TreeOrder) {
    std::string& name = dotted_names_[page->TreeIndex];
    // Reads the owner's finished name, so TreeOrder must list owners before their children: "P" is
    // stored first, then "P.U" builds on it.
    if (page->Owner != nullptr) name = dotted_names_[page->Owner->TreeIndex] + ".";
    name += page->Name;
  }
  BuildRuns();
}

std::string_view PageIndex::OwnerDottedName(const TFileItem& page) const {
  return page.Owner ? std::string_view(dotted_names_[page.Owner->TreeIndex]) : std::string_view();
}

void PageIndex::BuildRuns() {
  const std::vector<TFileItem*>& items = tree_.ItemList;
  for (size_t i = 0; i < items.size();) {
    NameRun run;
    run.first = static_cast<uint32_t>(i);
    for (; i < items.size() && items[i]->UpperName == items[run.first]->UpperName; ++i) {
      TFileItem* page = items[i];
      if (!run.class_page && page->OwnerCount == 2 && page->IsContainer()) run.class_page = page;
      if (!page->Owner) run.root = page;
    }
    run.count = static_cast<uint32_t>(i) - run.first;
    if (run.count >= 2) BuildRunOrders(run);
    // Stores a position, not a pointer, because runs_ may move its elements as it grows; the size
    // here is the slot the push_back below fills.
    run_by_name_.emplace(items[run.first]->UpperName, static_cast<uint32_t>(runs_.size()));
    runs_.push_back(std::move(run));
  }
}

void PageIndex::BuildRunOrders(NameRun& run) {
  std::vector<uint32_t> pages;
  for (uint32_t i = run.first; i < run.first + run.count; ++i) pages.push_back(Item(i)->TreeIndex);
  // Keeps ItemList positions in the given order, so the minimum over a slice names its earliest
  // page in ItemList.
  auto first_positions = [this](const std::vector<uint32_t>& order) {
    std::vector<uint32_t> positions;
    for (uint32_t tree_index : order) positions.push_back(Page(tree_index)->ListIndex);
    return RangeMin(std::move(positions));
  };

  run.by_tree = pages;
  std::sort(run.by_tree.begin(), run.by_tree.end());
  run.by_tree_first = first_positions(run.by_tree);

  for (uint32_t tree_index : pages) {
    if (Page(tree_index)->Owner) run.by_owner_suffix.push_back(tree_index);
  }
  std::sort(run.by_owner_suffix.begin(), run.by_owner_suffix.end(), [this](uint32_t a, uint32_t b) {
    return BackwardsLess(OwnerDottedName(*Page(a)), OwnerDottedName(*Page(b)));
  });
  if (!run.by_owner_suffix.empty())
    run.by_owner_suffix_first = first_positions(run.by_owner_suffix);
}

const NameRun* PageIndex::FindRun(std::string_view name) const {
  auto found = run_by_name_.find(name);
  return found == run_by_name_.end() ? nullptr : &runs_[found->second];
}

TFileItem* PageIndex::FindClassPage(std::string_view upper_name) const {
  // The names in the index are upper case already, so an exact comparison
  // is all that is left for a name that is not.
  const NameRun* run = FindRun(upper_name);
  if (!run || Item(run->first)->UpperName != upper_name) return nullptr;
  return run->class_page;
}

}  // namespace kestril
