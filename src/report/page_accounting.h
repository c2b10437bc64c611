// Counts what resolving the words of a page decided, for the report.
#ifndef KESTRIL_REPORT_PAGE_ACCOUNTING_H_
#define KESTRIL_REPORT_PAGE_ACCOUNTING_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "os/large_allocator.h"
#include "report/ambiguity_report.h"
#include "report/tagged_slots.h"

namespace kestril {

class TFileItem;

// Gathers one page at a time into its PageReport. Not thread-safe: each
// thread counts with one of its own.
class PageAccounting {
 public:
  // `numbering` tells this accounting's numbers from those of the others
  // that count pages for the same report: each thread's is its own.
  explicit PageAccounting(uint32_t numbering) : numbering_(numbering) {}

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

  // Gives an entry that Count or CountExternal returned its tied candidates,
  // `hash`, any hash of the word's bytes, the same for the same bytes, and
  // the number of the word with these candidates in this accounting: the
  // same number for the same pair on every page it counts, by which the
  // report finds the pair's entry again without comparing it. The
  // candidates must stay where they are, unchanged, as long as the report
  // the page is added to, and the word's bytes while this accounting counts
  // pages. Returns the number, for NumberAs.
  uint32_t SetCandidates(PageReport::Entry* entry, uint64_t hash,
                         const SharedCandidates& candidates);

  // Numbers an entry that Count or CountExternal returned as SetCandidates
  // numbered an entry of the same word with the same candidates on an
  // earlier page: `number` is what it returned. The entry carries its number
  // alone, which tells the report the rest.
  void NumberAs(PageReport::Entry* entry, uint32_t number) { entry->number = number; }

 private:
  // Counts an occurrence of a tie as a new entry of the page.
  PageReport::Entry* CountTie(std::string_view core, bool linked, uint32_t* entry_index) {
    ++(linked ? report_->uncertain : report_->ties);
    *entry_index = static_cast<uint32_t>(report_->entries.size());
    return &report_->entries.emplace_back(PageReport::Entry{core, 1});
  }

  // A (word, candidates) pair numbered here, with the start of its word:
  // told from the others without a look at the page it was met on.
  struct Pair {
    static constexpr size_t kKeptBytes = 20;
    const std::vector<uint32_t>* set = nullptr;
    const char* word = nullptr;  // where it was first met
    uint32_t size = 0;
    char start[kKeptBytes] = {};  // the word's first bytes
    bool Holds(const void* candidates, std::string_view other) const;
  };

  PageReport* report_ = nullptr;
  uint32_t numbering_ = PageReport::kNoNumbering;
  // The pairs by their number, found by their hash and set's address.
  LargeVector<TaggedSlot> pair_slots_ = LargeVector<TaggedSlot>(1024);
  std::vector<Pair> pairs_;
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_PAGE_ACCOUNTING_H_
