// What linking needs to know about all pages, built once after ItemList is
// sorted: pages by name, where same-named pages lie in the tree, and the
// dotted names.
#ifndef KESTRIL_PAGES_PAGE_INDEX_H_
#define KESTRIL_PAGES_PAGE_INDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/range_min.h"
#include "pages/name_hash.h"
#include "pages/page_tree.h"

namespace kestril {

// The pages that share one UpperName: ItemList[first .. first + count).
struct NameRun {
  uint32_t id = 0;  // position among all runs, 0 .. PageIndex::run_count() - 1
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
  // The dotted names of the owners of the run's pages but the root, read
  // backwards and case folded in order (so that owners ending alike stand
  // together), and the first ItemList position of their pages per range.
  std::vector<std::string_view> owners_by_suffix;
  RangeMin owners_by_suffix_first;
};

// How an owner's dotted name meets a qualifier: it ends with it, or it is it.
enum class OwnerMatch { kSuffix, kWhole };

class PageIndex {
 public:
  enum class Completion { kNow, kLater };

  // `tree.ItemList` must be sorted by name. With kLater only the lookups by
  // name (FindRun, FindClassPage) work until CompleteForLinking has run,
  // which it may do on another thread while those lookups go on.
  explicit PageIndex(const PageTree& tree, Completion completion = Completion::kNow);

  // Builds what word resolution needs besides the names: dotted names and
  // the orders of same-named pages.
  void CompleteForLinking();

  // The run of pages named `name` (compared in ASCII upper case), or nullptr.
  const NameRun* FindRun(std::string_view name) const { return FindRun(name, NameHash(name)); }
  // The same, given NameHash(name).
  const NameRun* FindRun(std::string_view name, uint64_t hash) const;

  // False when no run's name has NameHash `hash`: most words of a page are
  // ruled out by this test alone, which is cheap enough to make before
  // anything else is done with a word. True says nothing for certain.
  bool MayName(uint64_t hash) const {
    uint64_t bits = FilterBits(hash);
    return (name_filter_[(hash >> 32) & name_filter_mask_] & bits) == bits;
  }

  // The first page in ItemList order named `upper_name` that is a container
  // at depth 2, or nullptr.
  TFileItem* FindClassPage(std::string_view upper_name) const;

  // The page at `tree_index` in tree order (the page's TreeIndex).
  TFileItem* Page(uint32_t tree_index) const { return tree_.TreeOrder[tree_index]; }
  // The page at `list_index` in the sorted ItemList (the page's ListIndex).
  TFileItem* Item(uint32_t list_index) const { return tree_.ItemList[list_index]; }
  size_t size() const { return tree_.TreeOrder.size(); }
  size_t run_count() const { return runs_.size(); }

  // QualifiedName of the page, computed once.
  std::string_view DottedName(const TFileItem& page) const {
    return Piece(dotted_names_, dotted_name_ends_, page.TreeIndex);
  }

  // The dotted name of the page's owner ("" for the root).
  std::string_view OwnerDottedName(const TFileItem& page) const;

  // The range [first, second) of run.owners_by_suffix (and of
  // owners_by_suffix_first) whose owners' dotted names, case folded, end
  // with `upper` (kSuffix) or equal it (kWhole). `run` must hold two or more
  // pages.
  std::pair<size_t, size_t> OwnersEndingWith(const NameRun& run, std::string_view upper,
                                             OwnerMatch match) const;

 private:
  void BuildRuns();
  void BuildDottedNames();
  void BuildRunOrders(NameRun& run);

  // An open-addressing table from name to run: most words of a page name
  // nothing, and each costs one probe of a flat array. A slot holds the
  // name itself unless it is long, so that a word is compared with it
  // without reaching further into memory.
  static constexpr uint32_t kNoRun = 0xFFFFFFFF;
  static constexpr size_t kSlotNameBytes = 22;
  struct alignas(32) NameSlot {  // two to a cache line
    uint32_t hash = 0;
    uint32_t run = kNoRun;
    uint16_t name_size = 0;
    char name[kSlotNameBytes] = {};  // the first bytes of the run's UpperName
  };
  void IndexRunNames();
  // True when `name`, case folded, is the name of the run that `slot` holds.
  bool SlotNames(const NameSlot& slot, std::string_view name) const;

  // Piece `tree_index` of `bytes`, which ends[tree_index] ends and the piece
  // before it begins.
  static std::string_view Piece(const std::string& bytes, const std::vector<uint64_t>& ends,
                                uint32_t tree_index) {
    uint64_t begin = tree_index == 0 ? 0 : ends[tree_index - 1];
    return std::string_view(bytes).substr(begin, ends[tree_index] - begin);
  }

  const PageTree& tree_;
  // Every page's dotted name, one after the other in tree order: one block
  // of memory rather than one per page.
  std::string dotted_names_;
  std::vector<uint64_t> dotted_name_ends_;  // by TreeIndex
  std::vector<NameRun> runs_;
  std::vector<NameSlot> name_slots_;  // a power of two, at most half full
  size_t name_mask_ = 0;
  std::string run_name_bytes_;               // every run's UpperName, one after the other
  std::vector<std::string_view> run_names_;  // by run: its UpperName in run_name_bytes_
  // Two bits of one 64-bit word per name, both taken from the hash: a word
  // whose bits are not both set names no page, found without touching the
  // larger table. About 16 bits per name keep it in the nearest caches.
  std::vector<uint64_t> name_filter_;
  size_t name_filter_mask_ = 0;  // over words of name_filter_
  static uint64_t FilterBits(uint64_t hash) {
    return (uint64_t{1} << ((hash >> 52) & 63)) | (uint64_t{1} << ((hash >> 58) & 63));
  }
};

}  // namespace kestril

#endif  // KESTRIL_PAGES_PAGE_INDEX_H_
