// Counts what resolving the words of a page decided, for the report.
#ifndef KESTRIL_REPORT_PAGE_ACCOUNTING_H_
#define KESTRIL_REPORT_PAGE_ACCOUNTING_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "report/ambiguity_report.h"

namespace kestril {

class TFileItem;

// Gathers one page at a time into its PageReport, numbering the words of
// its entries: the words stay where they are as long as the accounting, and
// may be read from another thread meanwhile. Not thread-safe otherwise: each
// thread counts with one of its own.
class PageAccounting {
 public:
  // Counts the words of the next page into `report`.
  void BeginPage(PageReport* report);

  // An occurrence of a listed word that would have been resolved.
  void CountIgnored() { ++report_->ignored; }

  // A word (as written, without its trailing full stop) that names a page: a
  // link when `target` is given, and an occurrence of a tie when `tied`.
  // `hash` is any hash of the word's bytes, the same for the same bytes.
  // Returns the word's entry when the word met its first tie on the page,
  // for the caller to give it its candidates; nullptr otherwise. With
  // `entry_index`, a tie also sets it to the entry's position, for
  // CountAgain.
  PageReport::Entry* Count(std::string_view core, uint64_t hash, const TFileItem* target, bool tied,
                           uint32_t* entry_index = nullptr) {
    if (target) ++report_->links;
    return tied ? CountTieTo(core, hash, target, entry_index) : nullptr;
  }

  // Another occurrence of the tied word whose entry Count or CountExternal
  // placed at `entry_index` on this page; `linked` as its target was given.
  void CountAgain(uint32_t entry_index, bool linked) {
    if (linked) {
      ++(report_->entries[entry_index].external ? report_->external_links : report_->links);
      ++report_->uncertain;
    } else {
      ++report_->ties;
    }
    ++report_->entries[entry_index].occurrences;
  }

  // The same for a word that names entries of other sets and no page here:
  // `linked` is the entry linked to, or ExternalEntries::kNone.
  PageReport::Entry* CountExternal(std::string_view core, uint64_t hash, uint32_t linked, bool tied,
                                   uint32_t* entry_index = nullptr) {
    if (linked != ExternalEntries::kNone) ++report_->external_links;
    return tied ? CountExternalTie(core, hash, linked, entry_index) : nullptr;
  }

  // Gives an entry that Count or CountExternal returned its tied candidates,
  // numbered by their address: a set that the same shared copy holds gets
  // the same number on every page. The accounting keeps every set it
  // numbered, so that no other set takes its address.
  void SetCandidates(PageReport::Entry* entry, SharedCandidates candidates);

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t entry = kEmpty;  // in report_->entries
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // The slot of the word, or the empty one where it would go.
  Slot& SlotOf(std::string_view core, uint64_t hash);
  // Count and CountExternal of a tied word: most words met are not, and
  // are counted inline.
  PageReport::Entry* CountTieTo(std::string_view core, uint64_t hash, const TFileItem* target,
                                uint32_t* entry_index);
  PageReport::Entry* CountExternalTie(std::string_view core, uint64_t hash, uint32_t linked,
                                      uint32_t* entry_index);
  // Counts an occurrence of a tie; returns the word's entry when it is its first.
  PageReport::Entry* CountTie(std::string_view core, uint64_t hash, bool linked,
                              uint32_t* entry_index);
  void Grow();
  // The number of `core`, given it on first use.
  uint32_t WordNumber(std::string_view core, uint64_t hash);
  static size_t SetSlotOf(const void* set, size_t mask);

  PageReport* report_ = nullptr;
  // The words numbered so far, by number, and their numbers (as Slot.entry)
  // by hash, open addressing; a power of two in size, at most half full.
  std::deque<std::string> words_;
  std::vector<Slot> word_slots_ = std::vector<Slot>(1024);
  // The words of the page's entries by hash, open addressing; a power of
  // two in size, at most half full.
  std::vector<Slot> slots_ = std::vector<Slot>(64);
  std::vector<uint32_t> used_;  // the slots in use, to empty them for the next page
  // The sets numbered so far, by number, and their numbers by address, open
  // addressing; a power of two in size, at most half full.
  struct SetSlot {
    const void* set = nullptr;
    uint32_t number = 0;
  };
  std::vector<SharedCandidates> sets_;
  std::vector<SetSlot> set_slots_ = std::vector<SetSlot>(256);
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_PAGE_ACCOUNTING_H_
