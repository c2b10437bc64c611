// Counts what resolving the words of a page decided, for the report.
#ifndef KESTRIL_PAGE_ACCOUNTING_H_
#define KESTRIL_PAGE_ACCOUNTING_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ambiguity_report.h"

namespace kestril {

class TFileItem;

// Gathers one page at a time into its PageReport. Not thread-safe: each
// thread counts with one of its own.
class PageAccounting {
 public:
  // Counts the words of the next page into `report`.
  void BeginPage(PageReport* report);

  // An occurrence of a listed word that would have been resolved.
  void CountIgnored() { ++report_->ignored; }

  // A word (as written, without its trailing full stop) that names a page: a
  // link when `target` is given, and an occurrence of a tie when `tied`.
  // Returns the word's entry when the word met its first tie on the page,
  // for the caller to give it its candidates; nullptr otherwise.
  PageReport::Entry* Count(std::string_view core, const TFileItem* target, bool tied);

 private:
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
  };

  PageReport* report_ = nullptr;
  // By word as written: its entry in report_->entries.
  std::unordered_map<std::string, uint32_t, WordHash, std::equal_to<>> entry_of_word_;
};

}  // namespace kestril

#endif  // KESTRIL_PAGE_ACCOUNTING_H_
