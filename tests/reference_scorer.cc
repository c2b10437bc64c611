/*
 * Picks the page a word should link to by scoring each page of that name by itself and keeping the
 * best. ReferenceResolve splits the word at its last dot, gathers the run of equal names in the
 * sorted items, and scores them by qualifier or, without one, by ownership and inheritance.
 * Nothing is kept between calls.
 */
#include "reference_scorer.h"

#include <set>
#include <string>

#include "base/ascii_case.h"
#include "item_list_search.h"

namespace kestril::testing {

namespace {

bool IsOwnedBy(const TFileItem& candidate, const TFileItem* node) {
  if (node == nullptr) return false;
  for (const TFileItem* owner = candidate.Owner; owner != nullptr; owner = owner->Owner) {
    if (owner == node) return true;
  }
  return false;
}

bool IsInherited(const TFileItem& page, const TFileItem& candidate) {
  const TFileItem* base = page.Ancestor;
  if (base == nullptr) {
    if (page.Owner == nullptr || page.Owner->Ancestor == nullptr) return false;
    base = page.Owner->Ancestor;
  }
  // Remembers the bases already passed, so a ring of Ancestor links ends the walk instead of
  // looping forever.
  std::set<const TFileItem*> walked;
  for (; base != nullptr && walked.insert(base).second; base = base->Ancestor) {
    if (&candidate == base || candidate.Owner == base) return true;
  }
  return false;
}

}  // namespace

ReferenceChoice ReferenceResolve(const std::vector<TFileItem*>& items, const TFileItem& page,
                                 std::string_view core, bool uncertain_links) {
  std::string key = AsciiUpperCase(core);
  size_t dot = key.rfind('.');
  std::string last = dot == std::string::npos ? key : key.substr(dot + 1);
  std::string qualifier = dot == std::string::npos ? "" : key.substr(0, dot);
  if (last == page.UpperName) return {};
  int first = FindFirstItem(items, last);
  if (first == -1) return {};
  struct Candidate {
    const TFileItem* page;
    int score;
  };
  std::vector<Candidate> table;
  for (size_t i = static_cast<size_t>(first); i < items.size() && items[i]->UpperName == last;
       ++i) {
    table.push_back({items[i], 0});
  }
  for (Candidate& c : table) {
    if (!qualifier.empty()) {
      std::string q = QualifiedName(*c.page);
      long n = static_cast<long>(qualifier.size());
      // A 1-based start: for q "A.B.C", Name "C" and qualifier "B", s = 5 - 1 - 1 = 3, so one
      // character is taken at index 2. Below 1, the comparison starts at the front of q.
      long s = static_cast<long>(q.size()) - n - static_cast<long>(c.page->Name.size());
      std::string taken = s >= 1 ? q.substr(static_cast<size_t>(s - 1), static_cast<size_t>(n))
                                 : q.substr(0, static_cast<size_t>(n));
      if (AsciiUpperCase(taken) == qualifier) c.score += 12;
    } else {
      // Every shared level adds 20: if B, owned by a top page A, owns both pages, the candidate
      // gets 40.
      for (const TFileItem* node = &page; node != nullptr; node = node->Owner) {
        if (IsOwnedBy(*c.page, node)) c.score += 20;
      }
      if (IsInherited(page, *c.page)) c.score += 15;
    }
  }
  size_t best = 0;
  for (size_t i = 1; i < table.size(); ++i) {
    // Strictly greater, so the earliest of several equals stays best and becomes the target under
    // uncertain_links.
    if (table[i].score > table[best].score) best = i;
  }
  ReferenceChoice choice;
  for (const Candidate& c : table) {
    if (c.score == table[best].score) choice.tied.push_back(c.page);
  }
  if (choice.tied.size() == 1) choice.tied.clear();
  if (choice.tied.empty() || uncertain_links) choice.target = table[best].page;
  return choice;
}

}  // namespace kestril::testing
