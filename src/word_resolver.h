// Which page, if any, a word of page text links to.
#ifndef KESTRIL_WORD_RESOLVER_H_
#define KESTRIL_WORD_RESOLVER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ambiguity_report.h"
#include "ignore_list.h"
#include "page_index.h"
#include "qualified_cache.h"
#include "words.h"

namespace kestril {

// Resolves the words of one page at a time. Candidates are the pages of the
// word's name; the choice is the one that scores highest when each candidate
// gets 20 for every page of the current page's owner chain above it and 15
// when it belongs to the current page's inheritance chain, or, for a word
// with a dotted qualifier, 12 when the qualifier ends its owner's dotted name.
// The cost of a word grows with the logarithm of the number of candidates.
// Words listed in `ignore` (when given) stay plain.
// Not thread-safe: each thread uses a resolver of its own.
class WordResolver {
 public:
  WordResolver(const PageIndex& index, bool uncertain_links, const IgnoreList* ignore = nullptr);

  // Accounts every word resolved from now on in `report` (links made, ties
  // met with their candidates, listed words left plain), until it is called
  // again; nullptr stops accounting. Called before BeginPage of the page
  // that `report` belongs to.
  void AccountInto(PageReport* report);

  // Makes `page` the page whose words are resolved next.
  void BeginPage(const TFileItem& page);

  // The page that `core` (a word without its trailing full stop) links to on
  // the current page, or nullptr when it stays plain: a word that names the
  // page itself, names no page, or, without uncertain links, has no unique
  // best candidate.
  const TFileItem* Resolve(const ScannedWord& word);
  const TFileItem* Resolve(std::string_view core) { return Resolve(ScanWord(core)); }

 private:
  struct Choice {
    uint32_t first = 0;  // ItemList position of the best candidate
    uint32_t ties = 0;   // how many candidates share the best score (at least 1)
  };

  // Resolves a word of `run` (not the page's own name) and sets last_tied_.
  const TFileItem* ResolveRun(const ScannedWord& word, const NameRun& run);
  // Resolve with an ignore list or a report: slower, and only then.
  const TFileItem* ResolveAccounted(const ScannedWord& word, const NameRun& run);
  const TFileItem* ResolveQualifiedAccounted(const ScannedWord& word, const NameRun& run,
                                             TieSet** ties);
  void Account(std::string_view core, const TFileItem* target, TieSet& ties, const NameRun& run,
               bool qualified);
  // The candidates that share the best score, as Choose sees them.
  TieSet TiedCandidates(const NameRun& run, bool qualified) const;
  // The range of run.by_tree below the deepest page of the owner chain that
  // has candidates below it.
  std::pair<size_t, size_t> NearestCandidates(const NameRun& run) const;

  Choice ChooseByQualifier(const NameRun& run, std::string_view qualifier) const;
  Choice ChooseByPosition(const NameRun& run) const;
  Choice InheritedAmong(const NameRun& run, size_t lo, size_t hi) const;
  bool IsInherited(const TFileItem& candidate) const;
  bool HasCandidateBelow(const NameRun& run, const TFileItem& node) const;

  // The best candidate of `run` (with qualifier_ when `qualified`), or
  // nullptr for a tie without uncertain links.
  const TFileItem* Choose(const NameRun& run, bool qualified);

  const PageIndex& index_;
  bool uncertain_links_;

  const NameRun* own_run_ = nullptr;               // the run of the page's own name
  std::vector<const TFileItem*> owner_chain_;      // root first, the page last
  std::vector<const TFileItem*> ancestor_chain_;   // base class pages, nearest first
  std::vector<uint32_t> in_ancestor_chain_;        // by TreeIndex: chain_stamp_ when in the chain
  uint32_t chain_stamp_ = 0;                       // 0 before the first page
  const TFileItem* chain_base_ = nullptr;          // where ancestor_chain_ starts
  const TFileItem* last_choosing_node_ = nullptr;  // the last page, or its owner if it was a leaf
  uint32_t page_stamp_ = 0;                        // changes when choices may change
  std::string qualifier_;   // upper-case qualifier of the word being resolved
  bool last_tied_ = false;  // the last word resolved met a tie

  // Each name without a qualifier is resolved once per page: by run id, the
  // page stamp of the last resolution and its result.
  std::vector<uint32_t> resolved_on_page_;
  std::vector<const TFileItem*> resolved_target_;
  std::vector<uint8_t> resolved_tied_;  // by run id: whether that result was a tie
  // A qualified name resolves alike on every page.
  QualifiedCache resolved_qualified_;

  // Only with an ignore list or a report:
  const IgnoreList* ignore_;
  PageReport* report_ = nullptr;
  bool accounting_ = false;       // ignore_ or report_
  std::vector<TieSet> tie_sets_;  // by run id: the tie of resolved_target_, once asked for
  struct QualifiedChoice {
    const TFileItem* target = nullptr;
    bool tied = false;
    TieSet ties;
  };
  // By run id (four bytes) followed by the qualifier.
  std::unordered_map<std::string, QualifiedChoice> qualified_choices_;
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
  };
  // By word as written: its entry in report_->entries.
  std::unordered_map<std::string, uint32_t, WordHash, std::equal_to<>> entry_of_word_;
};

// The replacement text of `word` on the resolver's current page: the word itself, or a link
// to the page it names followed by the word's trailing full stop.
std::string ResolveWord(WordResolver& resolver, const PageIndex& index, std::string_view word);

}  // namespace kestril

#endif  // KESTRIL_WORD_RESOLVER_H_
