/*
 * Gives each distinct pair of word and candidate set a dense number, its index in pairs_, which
 * lasts from page to page while BeginPage only switches the report being filled.
 */
#include "report/page_accounting.h"

#include <algorithm>
#include <cstring>

namespace kestril {

namespace {

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

}  // namespace

void PageAccounting::BeginPage(PageReport* report) {
  report_ = report;
  report_->numbering = numbering_;
}

// Sets are compared by address, so equal sets at two addresses make two pairs.
bool PageAccounting::Pair::Holds(const void* candidates, std::string_view other) const {
  if (set != candidates || size != other.size()) return false;
  if (size == 0) return true;
  if (std::memcmp(start, other.data(), std::min<size_t>(size, kKeptBytes)) != 0) return false;
  // Up to 20 bytes the kept start has settled it; a 33-byte word is compared again in full where
  // it was first met, so those bytes must still be there.
  return size <= kKeptBytes || std::memcmp(word, other.data(), size) == 0;
}

uint32_t PageAccounting::SetCandidates(PageReport::Entry* entry, uint64_t hash,
                                       const SharedCandidates& candidates) {
  const std::vector<uint32_t>* set = candidates.get();
  // Taken from all bits of both: the hashes words come with may differ
  // little in their low ones, and sets' addresses do in their high ones.
  uint32_t tag = TagOf((hash ^ reinterpret_cast<uintptr_t>(set)) * kMix);
  std::string_view word = entry->word;
  size_t at = FindTaggedSlot(pair_slots_, tag,
                             [&](uint32_t number) { return pairs_[number].Holds(set, word); });
  // A slot holds the number plus one, 0 meaning free: 5 stands for pairs_[4], and the wrapped
  // value from 0 is replaced below.
  uint32_t number = pair_slots_[at].number - 1;
  if (pair_slots_[at].number == 0) {
    number = static_cast<uint32_t>(pairs_.size());
    Pair& pair = pairs_.emplace_back(Pair{set, word.data(), static_cast<uint32_t>(word.size())});
    if (!word.empty())
      std::memcpy(pair.start, word.data(), std::min(word.size(), Pair::kKeptBytes));
    FillTaggedSlot(pair_slots_, at, tag, number, pairs_.size());
  }
  entry->candidates = set;
  entry->hash = hash;
  entry->number = number;
  return number;
}

}  // namespace kestril
