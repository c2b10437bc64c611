/*
 * Tallies links, ties and uncertain words into the current page's report, with one entry per
 * distinct tied word; BeginPage must run before Count, which writes through report_.
 */
#include "page_accounting.h"

namespace kestril {

void PageAccounting::BeginPage(PageReport* report) {
  report_ = report;
  entry_of_word_.clear();
}

PageReport::Entry* PageAccounting::Count(std::string_view core, const TFileItem* target,
                                         bool tied) {
  if (target) ++report_->links;
  if (!tied) return nullptr;
  if (target) {
    ++report_->uncertain;
  } else {
    ++report_->ties;
  }
  auto known = entry_of_word_.find(core);
  if (known != entry_of_word_.end()) {
    ++report_->entries[known->second].occurrences;
    return nullptr;
  }
  // An index still finds the entry after entries grows, where a pointer might not.
  entry_of_word_.emplace(core, static_cast<uint32_t>(report_->entries.size()));
  report_->entries.push_back({std::string(core), 1, nullptr, target});
  return &report_->entries.back();
}

}  // namespace kestril
