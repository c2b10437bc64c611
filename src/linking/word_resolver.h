// Which page, if any, a word of page text links to.
#ifndef KESTRIL_LINKING_WORD_RESOLVER_H_
#define KESTRIL_LINKING_WORD_RESOLVER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "linking/external_bases.h"
#include "linking/external_sets.h"
#include "linking/tie_sets.h"
#include "linking/words.h"
#include "pages/page_index.h"

namespace kestril {

// What resolving a word decided.
struct Resolution {
  const TFileItem* target = nullptr;  // the page the word links to, or nullptr
  bool names_page = false;            // the word names a page other than the current one
  bool tied = false;  // several candidates shared the best score (target is the first, or nullptr)
  // For a word that names no page here: the entry of another set it links to
  // (with tied, the first of the tie), or ExternalSets::kNone.
  uint32_t external = ExternalSets::kNone;
  bool names_external = false;  // the word names entries of another set (and no page here)
};

// The other sets that words naming no page here may link to.
struct ExternalLinking {
  const ExternalSets* sets = nullptr;  // none when nullptr
  // When given: the base class (its last segment, in any case) that a class
  // page names where this set has no class page of that name.
  const ExternalBases* bases = nullptr;
};

// Resolves the words of one page at a time. Candidates are the pages of the
// word's name; the choice is the one that scores highest when each candidate
// gets 20 for every page of the current page's owner chain above it and 15
// when it belongs to the current page's inheritance chain, or, for a word
// with a dotted qualifier, 12 when the qualifier ends its owner's dotted name.
// The cost of a word grows with the logarithm of the number of candidates.
// A word that names no page here is looked up in the other sets of
// `external`, which choose as ExternalSets::Choose does, the base being the
// one the end of the page's inheritance chain names without a page here.
// Not thread-safe: each thread uses a resolver of its own.
class WordResolver {
 public:
  WordResolver(const PageIndex& index, bool uncertain_links, ExternalLinking external = {});

  // False when `hash` (a word's last_hash) names no page here and nothing in
  // the other sets: such a word is never resolved.
  bool MayName(uint64_t hash) const {
    return index_.MayName(hash) || (external_.sets && external_.sets->MayName(hash));
  }

  // Makes `page` the page whose words are resolved next.
  void BeginPage(const TFileItem& page);

  // Gathers the tie of a qualified word while resolving it, for
  // TiedCandidates to take: a report asks for the tie of most tied words.
  // The ties it shows are then the copies in `ties`, which the other
  // resolvers of a run may share, and which must outlive this one.
  void GatherTies(TieSets* ties) {
    gather_ties_ = true;
    ties_ = ties;
  }

  // What `word` decides on the current page. It stays plain (no target) when
  // it names the page itself, names no page, or, without uncertain links, has
  // no unique best candidate.
  Resolution Resolve(const ScannedWord& word);

  // The candidates of the tie that Resolve(word) met on the current page, in
  // ItemList order (for a word that names no page here, the tied entries of
  // the other set in its order). Costs what showing the tie costs, so it is
  // asked only for a report: for a word without a qualifier it is kept with
  // the page's choice; a qualified word's tie is gathered anew, for the
  // caller to keep. Asked right after Resolve(word), it finds the word's name
  // without a search. The copy it names is the resolver's: one to keep is
  // taken from it before the next word is resolved.
  const TieSet& TiedCandidates(const ScannedWord& word);

  // The run of the name of the word resolved last on this page (its last
  // segment), or nullptr when it named no page here.
  const NameRun* last_run() const { return last_run_; }
  // Whether `run` holds the current page's own name, which the page never
  // links.
  bool IsOwnName(const NameRun* run) const { return run == own_run_; }

 private:
  struct Choice {
    uint32_t first = 0;  // ItemList position of the best candidate
    uint32_t ties = 0;   // how many candidates share the best score (at least 1)
  };
  // Where a word without a qualifier found its best candidates: run.by_tree
  // [lo, hi), all of them, or, when `chain` is not 0, those the inheritance
  // chain of that stamp holds. The same range makes the same tie.
  struct TieRange {
    uint32_t lo = 0;
    uint32_t hi = 0;
    uint32_t chain = 0;
    bool operator==(const TieRange&) const = default;
  };

  // The run of the word's last segment, or nullptr.
  const NameRun* RunOf(const ScannedWord& word) const;
  // Resolve for a word that names no page here; leaves the tie in
  // external_ties_: all of it with `every_tie`, else enough to tell a tie.
  Resolution ResolveExternal(const ScannedWord& word, bool every_tie = false);
  // The base class of the page's chain that has no page here, or "".
  std::string_view ExternalBase(const TFileItem& page) const;
  // Sets qualifier_ to the word's qualifier in upper case.
  void FoldQualifier(const ScannedWord& word);
  // The page linked to for `choice`: nullptr for a tie without uncertain links.
  const TFileItem* Decide(const Choice& choice) const;

  // The candidates that share the best score, as the choice sees them;
  // `gathered` holds them already when not null.
  const TieSet& QualifiedTie(const NameRun& run, std::vector<uint32_t>* gathered);
  // The tie of a qualified word that matches no candidate: all of the run.
  const TieSet& WholeRunTie(const NameRun& run);
  // Into `tied`, in ItemList order: the candidates of `range` that tie.
  void PositionTie(const NameRun& run, const TieRange& range, std::vector<uint32_t>* tied) const;
  // The range of run.by_tree below the deepest page of the owner chain that
  // has candidates below it.
  std::pair<size_t, size_t> NearestCandidates(const NameRun& run) const;

  // With `tied`, also appends the ItemList positions of the best candidates.
  Choice ChooseByQualifier(const NameRun& run, std::string_view qualifier,
                           std::vector<uint32_t>* tied = nullptr) const;
  // Also sets `range` to where the best candidates were found.
  Choice ChooseByPosition(const NameRun& run, TieRange& range) const;
  Choice InheritedAmong(const NameRun& run, size_t lo, size_t hi) const;
  bool IsInherited(const TFileItem& candidate) const;
  bool HasCandidateBelow(const NameRun& run, const TFileItem& node) const;

  const PageIndex& index_;
  bool uncertain_links_;
  ExternalLinking external_;
  std::string_view external_base_;       // of the current page
  std::vector<uint32_t> external_ties_;  // of the last external word resolved

  // The other sets choose alike on every page for the same last segment (in
  // any case), qualifier and base: recent choices, by a hash of the three.
  struct ExternalChoice {
    uint64_t key = 0;
    std::string last;       // the last segment as first met
    std::string qualifier;  // upper case
    std::string base;
    uint32_t entry = ExternalSets::kNone;
    bool tied = false;
    bool used = false;
  };
  static constexpr size_t kExternalChoices = 4096;
  static uint64_t ExternalChoiceKey(uint64_t last_hash, std::string_view qualifier,
                                    std::string_view base);
  std::vector<ExternalChoice> external_choices_;

  const NameRun* own_run_ = nullptr;               // the run of the page's own name
  std::vector<const TFileItem*> owner_chain_;      // root first, the page last
  std::vector<const TFileItem*> ancestor_chain_;   // base class pages, nearest first
  std::vector<uint32_t> in_ancestor_chain_;        // by TreeIndex: chain_stamp_ when in the chain
  uint32_t chain_stamp_ = 0;                       // 0 before the first page
  const TFileItem* chain_base_ = nullptr;          // where ancestor_chain_ starts
  const TFileItem* last_choosing_node_ = nullptr;  // the last page, or its owner if it was a leaf
  uint32_t page_stamp_ = 0;                        // changes when choices may change
  std::string qualifier_;  // upper-case qualifier of the word being resolved

  // Each name without a qualifier is resolved once per page: by run id, the
  // page stamp of the last resolution and its result.
  std::vector<uint32_t> resolved_on_page_;
  std::vector<const TFileItem*> resolved_target_;
  std::vector<uint8_t> resolved_tied_;    // by run id: whether that result was a tie
  std::vector<TieRange> resolved_range_;  // by run id: where that result's tie lies
  // The word resolved last on this page (its bytes, where they stand) and
  // the run of its name.
  std::string_view last_word_;
  const NameRun* last_run_ = nullptr;
  // With GatherTies: the best candidates of the qualified word resolved
  // last, when it was.
  bool gather_ties_ = false;
  bool last_tie_gathered_ = false;
  std::vector<uint32_t> last_tie_;

  // One shared copy of `tied` for all words that meet the same candidates,
  // so that the report knows a set again by its address: of entries of
  // the other sets when `external`, else of pages here.
  const TieSet& Shared(const std::vector<uint32_t>& tied, bool external);
  // Where a tie is put together before Shared finds its copy: most ties
  // were met before, and need no room of their own.
  std::vector<uint32_t> tie_scratch_;

  // Where the copies are: those GatherTies was given, or else ones of this
  // resolver's own, made when first asked for.
  TieSets* ties_ = nullptr;
  std::unique_ptr<TieSets> own_ties_;
  // The whole run's tie by run id, for the runs a qualified word met so.
  std::unordered_map<uint32_t, TieSet> whole_run_ties_;

  // The ties of resolved_target_, by run id, made only when asked for, and
  // the page stamp they were made under.
  std::vector<TieSet> tie_sets_;
  std::vector<uint32_t> tie_set_stamps_;
  std::vector<TieRange> tie_set_ranges_;  // by run id: where the kept tie was found
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_WORD_RESOLVER_H_
