#include "linking/word_resolver.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>

#include "base/ascii_case.h"

namespace kestril {

namespace {

// Advances a stamp; when it comes round to 0, the marks made with earlier
// stamps are cleared so that none of them can match again.
void NextStamp(uint32_t& stamp, std::vector<uint32_t>& marks) {
  if (++stamp == 0) {
    std::fill(marks.begin(), marks.end(), 0);
    stamp = 1;
  }
}

// The last segment of a word: what follows its last ".".
std::string_view LastSegment(const ScannedWord& word) {
  size_t dot = word.last_dot;
  return dot == std::string_view::npos ? word.core : word.core.substr(dot + 1);
}

}  // namespace

WordResolver::WordResolver(const PageIndex& index, bool uncertain_links, ExternalLinking external)
    : index_(index),
      uncertain_links_(uncertain_links),
      external_(external),
      in_ancestor_chain_(index.size(), 0),
      resolved_on_page_(index.run_count(), 0),
      resolved_target_(index.run_count(), nullptr),
      resolved_tied_(index.run_count(), 0),
      resolved_range_(index.run_count()) {}

void WordResolver::BeginPage(const TFileItem& page) {
  last_word_ = {};
  own_run_ = index_.FindRun(page.UpperName);
  owner_chain_.clear();
  for (const TFileItem* node = &page; node != nullptr; node = node->Owner)
    owner_chain_.push_back(node);
  std::reverse(owner_chain_.begin(), owner_chain_.end());

  // A class page inherits through its own base class, a page below a class
  // through the class's. The walk ends where the links come round again.
  const TFileItem* base = page.Ancestor;
  if (!base && page.Owner) base = page.Owner->Ancestor;
  bool same_chain = chain_stamp_ != 0 && base == chain_base_;
  if (!same_chain) {
    NextStamp(chain_stamp_, in_ancestor_chain_);
    // A range kept under an earlier use of this stamp must not match again.
    if (chain_stamp_ == 1) std::fill(tie_set_ranges_.begin(), tie_set_ranges_.end(), TieRange());
    chain_base_ = base;
    ancestor_chain_.clear();
    for (; base && in_ancestor_chain_[base->TreeIndex] != chain_stamp_; base = base->Ancestor) {
      in_ancestor_chain_[base->TreeIndex] = chain_stamp_;
      ancestor_chain_.push_back(base);
    }
  }

  // A page without pages below it chooses as its owner does: no candidate
  // lies below it, and its own name is ruled out before the choice. So a
  // container page and the leaves below it that share its inheritance chain
  // resolve each name once.
  const TFileItem* choosing_node = page.IsContainer() ? &page : page.Owner;
  bool same_choices =
      same_chain && choosing_node != nullptr && choosing_node == last_choosing_node_;
  last_choosing_node_ = choosing_node;
  if (!same_choices) {
    NextStamp(page_stamp_, resolved_on_page_);
    if (page_stamp_ == 1) std::fill(tie_set_stamps_.begin(), tie_set_stamps_.end(), 0);
  }
  if (external_.sets && external_.bases) external_base_ = ExternalBase(page);
}

// The chain ends in a class whose base has no page here: the last class
// found along it, or, without any, the page itself or its owner.
std::string_view WordResolver::ExternalBase(const TFileItem& page) const {
  const ExternalBases& bases = *external_.bases;
  if (!ancestor_chain_.empty()) return bases.Find(ancestor_chain_.back()->TreeIndex);
  std::string_view own = bases.Find(page.TreeIndex);
  if (!own.empty() || !page.Owner) return own;
  return bases.Find(page.Owner->TreeIndex);
}

const NameRun* WordResolver::RunOf(const ScannedWord& word) const {
  return index_.FindRun(LastSegment(word), word.last_hash);
}

void WordResolver::FoldQualifier(const ScannedWord& word) {
  qualifier_.assign(word.core.substr(0, word.last_dot));
  FoldInPlace(qualifier_);
}

const TFileItem* WordResolver::Decide(const Choice& choice) const {
  if (choice.ties > 1 && !uncertain_links_) return nullptr;
  return index_.Item(choice.first);
}

Resolution WordResolver::Resolve(const ScannedWord& word) {
  const NameRun* run = RunOf(word);
  last_word_ = word.core;
  last_run_ = run;
  last_tie_gathered_ = false;
  if (!run) return external_.sets ? ResolveExternal(word) : Resolution{};
  if (run == own_run_) return {};  // a page never links its own name
  if (run->count == 1) return {index_.Item(run->first), true, false};
  if (!IsQualified(word)) {
    if (resolved_on_page_[run->id] != page_stamp_) {
      resolved_on_page_[run->id] = page_stamp_;
      Choice choice = ChooseByPosition(*run, resolved_range_[run->id]);
      resolved_target_[run->id] = Decide(choice);
      resolved_tied_[run->id] = choice.ties > 1;
    }
    return {resolved_target_[run->id], true, resolved_tied_[run->id] != 0};
  }
  // The scanner keeps what each qualified word as written became, and the
  // tie it met, from page to page.
  FoldQualifier(word);
  last_tie_.clear();
  Choice choice = ChooseByQualifier(*run, qualifier_, gather_ties_ ? &last_tie_ : nullptr);
  last_tie_gathered_ = gather_ties_;
  return {Decide(choice), true, choice.ties > 1};
}

// Only a word that names no page here reaches the other sets, whatever they
// hold; the qualifier or, without one, the base class decide among them.
Resolution WordResolver::ResolveExternal(const ScannedWord& word, bool every_tie) {
  external_ties_.clear();
  if (!external_.sets->MayName(word.last_hash)) return {};
  std::string_view base = external_base_;
  if (IsQualified(word)) {
    FoldQualifier(word);
    base = {};
  } else {
    qualifier_.clear();
  }
  std::string_view last = LastSegment(word);
  uint32_t entry = ExternalSets::kNone;
  bool tied = false;
  uint64_t key = ExternalChoiceKey(word.last_hash, qualifier_, base);
  if (external_choices_.empty()) external_choices_.resize(kExternalChoices);
  ExternalChoice& choice = external_choices_[key % kExternalChoices];
  if (!every_tie && choice.used && choice.key == key && EqualFolded(choice.last, last) &&
      choice.qualifier == qualifier_ && choice.base == base) {
    entry = choice.entry;
    tied = choice.tied;
  } else {
    entry =
        external_.sets->Choose(last, word.last_hash, qualifier_, base, &external_ties_, !every_tie);
    tied = external_ties_.size() > 1;
    choice = {key, std::string(last), qualifier_, std::string(base), entry, tied, true};
  }
  if (entry == ExternalSets::kNone) return {};
  Resolution resolution;
  resolution.names_page = true;
  resolution.names_external = true;
  resolution.tied = tied;
  if (!resolution.tied || uncertain_links_) resolution.external = entry;
  return resolution;
}

uint64_t WordResolver::ExternalChoiceKey(uint64_t last_hash, std::string_view qualifier,
                                         std::string_view base) {
  std::hash<std::string_view> hash;
  return last_hash ^ (hash(qualifier) * 0x9E3779B97F4A7C15u) ^ (hash(base) * 0xC2B2AE3D27D4EB4Fu);
}

const TieSet& WordResolver::TiedCandidates(const ScannedWord& word) {
  // The same bytes at the same place: the word resolved last.
  bool last = word.core.data() == last_word_.data() && word.core.size() == last_word_.size();
  const NameRun* run_or_null = last ? last_run_ : RunOf(word);
  if (!run_or_null) {
    // Resolving looked for no more of the other sets' tie than told it.
    ResolveExternal(word, true);
    return Shared(external_ties_, true);
  }
  const NameRun& run = *run_or_null;
  if (IsQualified(word)) {
    if (last && last_tie_gathered_) return QualifiedTie(run, &last_tie_);
    if (!last) FoldQualifier(word);
    return QualifiedTie(run, nullptr);
  }
  if (tie_sets_.empty()) {
    tie_sets_.resize(index_.run_count());
    tie_set_stamps_.assign(index_.run_count(), 0);
    tie_set_ranges_.resize(index_.run_count());
  }
  if (tie_set_stamps_[run.id] != page_stamp_) {
    tie_set_stamps_[run.id] = page_stamp_;
    TieRange range = resolved_range_[run.id];
    if (resolved_on_page_[run.id] != page_stamp_) ChooseByPosition(run, range);
    // Neighbouring pages mostly find the tie in the same range: it stays
    // the same set without being gathered again.
    TieSet& kept = tie_sets_[run.id];
    TieRange& kept_range = tie_set_ranges_[run.id];
    if (!kept || kept_range != range) {
      PositionTie(run, range, &tie_scratch_);
      if (!kept || *kept != tie_scratch_) kept = Shared(tie_scratch_, false);
      kept_range = range;
    }
  }
  return tie_sets_[run.id];
}

// A qualifier is compared with characters of a candidate's dotted name, not
// with whole segments, in one of three ways. With the qualifier U.B:
// - P.U.B.Run matches: the dotted name of its owner, P.U.B, ends with U.B
//   (so would the owner TU.B: characters, not segments, count).
// - An owner whose dotted name is shorter than the qualifier is matched by
//   the start of the candidate's own dotted name: U.B matches U.Bar, the
//   member Bar of a root U, as the qualifier's part after a "." starts the
//   name and the part before it is the whole owner's name.
// - The root has no owner: the start of its own name counts, so in the word
//   Ro.Root the qualifier RO matches a root named Root.
// Candidates that none of these match score 0 with the others.
WordResolver::Choice WordResolver::ChooseByQualifier(const NameRun& run, std::string_view qualifier,
                                                     std::vector<uint32_t>* tied) const {
  Choice matched{std::numeric_limits<uint32_t>::max(), 0};
  auto add_owners = [&](std::string_view owner_name, OwnerMatch match) {
    auto [lo, hi] = index_.OwnersEndingWith(run, owner_name, match);
    if (lo == hi) return;
    matched.ties += static_cast<uint32_t>(hi - lo);
    if (tied) {
      const std::vector<uint32_t>& positions = run.owners_by_suffix_first.values();
      tied->insert(tied->end(), positions.begin() + static_cast<ptrdiff_t>(lo),
                   positions.begin() + static_cast<ptrdiff_t>(hi));
    }
    matched.first = std::min(matched.first, run.owners_by_suffix_first.Min(lo, hi));
  };

  add_owners(qualifier, OwnerMatch::kSuffix);
  std::string_view name = index_.Item(run.first)->UpperName;
  for (size_t dot = qualifier.find('.'); dot != std::string_view::npos;
       dot = qualifier.find('.', dot + 1)) {
    std::string_view start_of_name = qualifier.substr(dot + 1);
    if (name.substr(0, start_of_name.size()) == start_of_name &&
        start_of_name.size() <= name.size()) {
      add_owners(qualifier.substr(0, dot), OwnerMatch::kWhole);
    }
  }
  if (run.root && qualifier.size() <= name.size() &&
      name.substr(0, qualifier.size()) == qualifier) {
    ++matched.ties;
    matched.first = std::min(matched.first, run.root->ListIndex);
    if (tied) tied->push_back(run.root->ListIndex);
  }
  if (matched.ties == 0) return Choice{run.first, run.count};  // all score 0
  return matched;
}

bool WordResolver::HasCandidateBelow(const NameRun& run, const TFileItem& node) const {
  auto next = std::upper_bound(run.by_tree.begin(), run.by_tree.end(), node.TreeIndex);
  return next != run.by_tree.end() && *next < node.SubtreeEnd;
}

// Candidates below a deeper node of the owner chain outscore all others (20
// per owning node beats the 15 of inheritance), so the best lie below the
// deepest node that has any below it; among those, inherited ones win.
std::pair<size_t, size_t> WordResolver::NearestCandidates(const NameRun& run) const {
  size_t found = 0;  // the root has every other candidate below it
  size_t beyond = owner_chain_.size();
  while (beyond - found > 1) {
    size_t middle = found + (beyond - found) / 2;
    if (HasCandidateBelow(run, *owner_chain_[middle])) {
      found = middle;
    } else {
      beyond = middle;
    }
  }
  const TFileItem& node = *owner_chain_[found];
  size_t lo =
      static_cast<size_t>(std::upper_bound(run.by_tree.begin(), run.by_tree.end(), node.TreeIndex) -
                          run.by_tree.begin());
  size_t hi = static_cast<size_t>(
      std::lower_bound(run.by_tree.begin(), run.by_tree.end(), node.SubtreeEnd) -
      run.by_tree.begin());
  return {lo, hi};
}

WordResolver::Choice WordResolver::ChooseByPosition(const NameRun& run, TieRange& range) const {
  auto [lo, hi] = NearestCandidates(run);
  Choice inherited = InheritedAmong(run, lo, hi);
  range = {static_cast<uint32_t>(lo), static_cast<uint32_t>(hi),
           inherited.ties > 0 ? chain_stamp_ : 0};
  if (inherited.ties > 0) return inherited;
  return Choice{run.by_tree_first.Min(lo, hi), static_cast<uint32_t>(hi - lo)};
}

// Costs what showing the tie costs: it runs only for a tie a report shows.
const TieSet& WordResolver::QualifiedTie(const NameRun& run, std::vector<uint32_t>* gathered) {
  std::vector<uint32_t>& tied = tie_scratch_;
  if (gathered) {
    tied.assign(gathered->begin(), gathered->end());
  } else {
    tied.clear();
    ChooseByQualifier(run, qualifier_, &tied);
  }
  if (tied.empty()) return WholeRunTie(run);  // all score 0
  std::sort(tied.begin(), tied.end());
  return Shared(tied, false);
}

const TieSet& WordResolver::WholeRunTie(const NameRun& run) {
  TieSet& set = whole_run_ties_[run.id];
  if (!set) {
    std::vector<uint32_t> tied(run.count);
    std::iota(tied.begin(), tied.end(), run.first);
    set = Shared(tied, false);
  }
  return set;
}

const TieSet& WordResolver::Shared(const std::vector<uint32_t>& tied, bool external) {
  if (!ties_) {
    own_ties_ = std::make_unique<TieSets>();
    ties_ = own_ties_.get();
  }
  return ties_->Intern(tied, external);
}

void WordResolver::PositionTie(const NameRun& run, const TieRange& range,
                               std::vector<uint32_t>* tied) const {
  tied->clear();
  bool any_inherited = range.chain != 0;
  for (size_t k = range.lo; k < range.hi; ++k) {
    const TFileItem& candidate = *index_.Page(run.by_tree[k]);
    if (!any_inherited || IsInherited(candidate)) tied->push_back(candidate.ListIndex);
  }
  std::sort(tied->begin(), tied->end());
}

bool WordResolver::IsInherited(const TFileItem& candidate) const {
  if (in_ancestor_chain_[candidate.TreeIndex] == chain_stamp_) return true;
  return candidate.Owner && in_ancestor_chain_[candidate.Owner->TreeIndex] == chain_stamp_;
}

// The inherited candidates among run.by_tree[lo..hi), visiting whichever is
// shorter: that range, or the pages below each base class.
WordResolver::Choice WordResolver::InheritedAmong(const NameRun& run, size_t lo, size_t hi) const {
  Choice inherited{std::numeric_limits<uint32_t>::max(), 0};
  if (ancestor_chain_.empty()) return inherited;
  auto visit = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const TFileItem& candidate = *index_.Page(run.by_tree[k]);
      if (!IsInherited(candidate)) continue;
      ++inherited.ties;
      inherited.first = std::min(inherited.first, candidate.ListIndex);
    }
  };
  if (hi - lo <= 2 * ancestor_chain_.size()) {
    visit(lo, hi);
    return inherited;
  }
  for (const TFileItem* base : ancestor_chain_) {
    size_t from = static_cast<size_t>(
        std::lower_bound(run.by_tree.begin(), run.by_tree.end(), base->TreeIndex) -
        run.by_tree.begin());
    size_t to = static_cast<size_t>(
        std::lower_bound(run.by_tree.begin(), run.by_tree.end(), base->SubtreeEnd) -
        run.by_tree.begin());
    from = std::max(from, lo);
    to = std::min(to, hi);
    // Deeper pages below a base class are in this range too; IsInherited
    // keeps the class and its direct members only.
    if (from < to) visit(from, to);
  }
  return inherited;
}

}  // namespace kestril
