// Counts what resolving the words of a page decided, for the report.
#ifndef KESTRIL_REPORT_PAGE_ACCOUNTING_H_
#define KESTRIL_REPORT_PAGE_ACCOUNTING_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "os/large_allocator.h"
#include "report/ambiguity_report.h"
#include "report/report_keys.h"
#include "report/tagged_slots.h"

namespace kestril {

class TFileItem;

// Gathers one page at a time into its PageReport, numbering the (word,
// candidates) pairs of its entries with their keys in `keys`, which must
// outlive it: the same number for the same pair in every thread's
// accounting, and the words kept there. Not thread-safe otherwise: each
// thread counts with one of its own.
class PageAccounting {
 public:
  explicit PageAccounting(ReportKeys& keys) : keys_(keys) {}

  // Counts the words of the next page into `report`.
  void BeginPage(PageReport* report);

  // Occurrences of a listed word that would have been resolved.
  void CountIgnored(uint32_t times) { report_->ignored += times; }

  // A word (as written, without its trailing full stop) that names a page: a
  // link when `target` is given, and an occurrence of a tie when `tied`.
  // Returns, for a tie, a new entry of the word, for the caller to give it
  // its candidates with SetCandidates before anything else is counted;
  // nullptr otherwise. The caller counts the word's later occurrences on the
  // page with CountAgain, at `entry_index`; a word counted again with Count
  // gets another entry, which AddPage folds into the first.
  PageReport::Entry* Count(std::string_view core, const TFileItem* target, bool tied,
                           uint32_t* entry_index) {
    if (target) ++report_->links;
    if (!tied) return nullptr;
    PageReport::Entry* added = CountTie(core, target != nullptr, entry_index);
    added->linked_to = target;
    return added;
  }

  // More occurrences of a word that is not tied: links to a page here or
  // of another set (`external`) when `linked`, else nothing to count.
  void CountAgainUntied(bool external, bool linked, uint32_t times) {
    if (linked) (external ? report_->external_links : report_->links) += times;
  }

  // More occurrences of the tied word whose entry Count or CountExternal
  // placed at `entry_index` on this page; `linked` as its target was given.
  void CountAgain(uint32_t entry_index, bool linked, uint32_t times) {
    PageReport::Entry& entry = report_->entries[entry_index];
    if (linked) {
      (entry.external ? report_->external_links : report_->links) += times;
      report_->uncertain += times;
    } else {
      report_->ties += times;
    }
    entry.occurrences += times;
  }

  // The same for a word that names entries of other sets and no page here:
  // `linked` is the entry linked to, or ExternalEntries::kNone.
  PageReport::Entry* CountExternal(std::string_view core, uint32_t linked, bool tied,
                                   uint32_t* entry_index) {
    bool links = linked != ExternalEntries::kNone;
    if (links) ++report_->external_links;
    if (!tied) return nullptr;
    PageReport::Entry* added = CountTie(core, links, entry_index);
    added->external = true;
    added->linked_external = linked;
    return added;
  }

  // Gives an entry that Count or CountExternal returned its tied candidates
  // and its numbers, the keys of the word with these candidates and of the
  // candidates alone, and points its word at the keys' copy. `hash` is any
  // hash of the word's bytes, the same for the same bytes. A shared copy of
  // the candidates is looked up by its address first: the accounting keeps
  // every set it met, so that no other set takes its address. Returns the
  // number the entry's word with these candidates has, for NumberAs.
  uint32_t SetCandidates(PageReport::Entry* entry, uint64_t hash,
                         const SharedCandidates& candidates);

  // Numbers an entry that Count or CountExternal returned as SetCandidates
  // numbered an entry of the same word with the same candidates: `number`
  // is what it returned. The entry carries its number alone, which tells
  // the report the rest.
  void NumberAs(PageReport::Entry* entry, uint32_t number) { entry->number = number; }

 private:
  // Counts an occurrence of a tie as a new entry of the page.
  PageReport::Entry* CountTie(std::string_view core, bool linked, uint32_t* entry_index) {
    ++(linked ? report_->uncertain : report_->ties);
    *entry_index = static_cast<uint32_t>(report_->entries.size());
    return &report_->entries.emplace_back(PageReport::Entry{core, 1});
  }
  // The number of the set among sets_, met first as candidates of an entry
  // that is `external` or not.
  uint32_t SetNumber(const SharedCandidates& candidates, bool external);

  // A pair numbered lately, with the start of its word: most words of a
  // page met the same tie on the pages just before, and are told from the
  // others here without a look into the keys shared by every thread.
  struct RecentPair {
    static constexpr size_t kKeptBytes = 20;
    const void* set = nullptr;   // the candidates' address; nullptr: no pair yet
    const char* word = nullptr;  // the keys' copy
    uint32_t size = 0;
    uint32_t key = 0;
    uint32_t set_key = 0;
    char start[kKeptBytes] = {};  // the word's first bytes
    bool Holds(const void* candidates, std::string_view other) const;
  };
  static constexpr unsigned kRecentBits = 12;

  ReportKeys& keys_;
  PageReport* report_ = nullptr;
  // By the word's hash and the candidates' address, the pair met last there.
  std::vector<RecentPair> recent_ = std::vector<RecentPair>(size_t{1} << kRecentBits);
  // The sets by their address.
  LargeVector<TaggedSlot> set_slots_ = LargeVector<TaggedSlot>(256);
  std::vector<SharedCandidates> sets_;  // one a set
  std::vector<uint32_t> set_keys_;      // in keys_, by set
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_PAGE_ACCOUNTING_H_
