// What linking needs to know about all pages, built once after ItemList is
// sorted: pages by name, where same-named pages lie in the tree, and the
// dotted names.
#ifndef KESTRIL_PAGE_INDEX_H_
#define KESTRIL_PAGE_INDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "page_tree.h"
#include "range_min.h"

namespace kestril {

// ASCII case-insensitive hashing and equality of names.
struct FoldedHash {
  size_t operator()(std::string_view text) const;
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const;
};

// The pages that share one UpperName: ItemList[first .. first + count).
struct NameRun {
  uint32_t first = 0;
  uint32_t count = 0;
  // The first page of the run in ItemList order that can be a base class (a
  // container at depth 2), or nullptr.
  TFileItem* class_page = nullptr;
  TFileItem* root = nullptr;  // the root page, when it belongs to the run

  // Only for runs of two or more pages:
  // The run's pages by TreeIndex, and their first ItemList position per range.
  std::vector<uint32_t> by_tree;
  RangeMin by_tree_first;
  // The run's pages but the root, ordered by their owner's upper-case dotted
  // name read backwards (so that owners ending alike stand together).
  std::vector<uint32_t> by_owner_suffix;
  RangeMin by_owner_suffix_first;
};

class PageIndex {
 public:
  // `tree.ItemList` must be sorted by name.
  explicit PageIndex(const PageTree& tree);

  // The run of pages named `name` (compared in ASCII upper case), or nullptr.
  const NameRun* FindRun(std::string_view name) const;

  // The first page in ItemList order named `upper_name` that is a container
  // at depth 2, or nullptr.
  TFileItem* FindClassPage(std::string_view upper_name) const;

  TFileItem* Page(uint32_t tree_index) const { return tree_.TreeOrder[tree_index]; }
  TFileItem* Item(uint32_t list_index) const { return tree_.ItemList[list_index]; }
  size_t size() const { return tree_.TreeOrder.size(); }

  // QualifiedName of the page, computed once.
  const std::string& DottedName(const TFileItem& page) const {
    return dotted_names_[page.TreeIndex];
  }

  // The dotted name of the page's owner ("" for the root).
  std::string_view OwnerDottedName(const TFileItem& page) const;

 private:
  void BuildRuns();
  void BuildRunOrders(NameRun& run);

  const PageTree& tree_;
  std::vector<std::string> dotted_names_;  // by TreeIndex
  std::vector<NameRun> runs_;
  std::unordered_map<std::string_view, uint32_t, FoldedHash, FoldedEqual> run_by_name_;
};

}  // namespace kestril

#endif  // KESTRIL_PAGE_INDEX_H_
