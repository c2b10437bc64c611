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
  auto [known, added] =
      entry_of_word_.try_emplace(std::string(core), static_cast<uint32_t>(report_->entries.size()));
  if (added) report_->entries.push_back({std::string(core), 0, nullptr, target});
  PageReport::Entry& entry = report_->entries[known->second];
  ++entry.occurrences;
  return added ? &entry : nullptr;
}

}  // namespace kestril
