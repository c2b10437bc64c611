// What a run had to leave undecided: per page while the pages are resolved,
// and gathered for the whole run, page by page, into the report a user asks
// for with --report.
#ifndef KESTRIL_REPORT_AMBIGUITY_REPORT_H_
#define KESTRIL_REPORT_AMBIGUITY_REPORT_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/numbers_hash.h"
#include "base/status.h"
#include "os/file_system.h"
#include "os/large_allocator.h"
#include "report/occurrence_list.h"
#include "report/tagged_slots.h"
#include "report/word_store.h"

namespace kestril {

class PageIndex;
class ReportBaseline;
class TFileItem;

// The candidates that shared the best score: ItemList positions, ascending.
// Words that meet the same tie share one set.
using SharedCandidates = std::shared_ptr<const std::vector<uint32_t>>;

// The entries of other documentation sets that words naming no page here
// link to, as the report shows them.
class ExternalEntries {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;  // no entry

  virtual ~ExternalEntries() = default;
  // What a link to `entry` points at, unescaped.
  virtual std::string Href(uint32_t entry) const = 0;
  // The entry's full name.
  virtual std::string_view Name(uint32_t entry) const = 0;
};

// What resolving the words of one page left undecided.
struct PageReport {
  static constexpr uint32_t kNoNumbering = UINT32_MAX;
  static constexpr uint32_t kUnnumbered = UINT32_MAX;
  struct Entry {
    std::string_view word;  // as written, without its trailing full stop
    uint32_t occurrences = 0;
    // Must stay where it is, unchanged, as long as the report the page is
    // added to: the report tells sets by their address first. Words that
    // meet the same tie may share one set. An entry whose number was given
    // on an earlier page of the report may carry its number alone.
    const std::vector<uint32_t>* candidates = nullptr;
    const TFileItem* linked_to = nullptr;  // the first candidate, with uncertain links
    // Any hash of the word's bytes, the same for the same bytes on every
    // page of the report.
    uint64_t hash = 0;
    // The number `numbering` gave the word with these candidates, the same
    // on each of its pages, or kUnnumbered.
    uint32_t number = kUnnumbered;
    // A word that names no page here: its candidates are entries of other
    // sets, and the one linked to (with uncertain links) is linked_external.
    bool external = false;
    uint32_t linked_external = ExternalEntries::kNone;
  };
  // One per word that met a tie, in order of first occurrence; a word may
  // have more than one, folded into its first by AddPage.
  std::vector<Entry> entries;
  // The accounting that numbered the entries (PageAccounting), or
  // kNoNumbering.
  uint32_t numbering = kNoNumbering;
  uint64_t links = 0;           // links inserted to pages of this set
  uint64_t external_links = 0;  // links inserted to other sets
  uint64_t ties = 0;            // occurrences left plain for a tie
  uint64_t uncertain = 0;       // occurrences linked to the first of a tie
  uint64_t ignored = 0;         // occurrences of listed words that would have been resolved
};

// The report of a whole run. Pages are added one at a time in tree order and
// their reports folded in at once, so what it holds grows with the distinct
// words, candidate sets and (page, word) pairs, and it keeps the names it
// shows so that it outlives the page tree.
class AmbiguityReport {
 public:
  struct File {
    // Both kept by the report.
    std::string_view file_name;    // with ".htm"; of another set's entry, the link's href
    std::string_view dotted_name;  // the page's title once linked
    bool external = false;         // an entry of another set
  };
  using Occurrences = kestril::Occurrences;  // its page in files()
  // One word as written that met one set of candidates.
  struct Entry {
    std::string_view word;           // kept by the report, once for all its entries
    uint32_t word_number = 0;        // the same for the entries of one word as written
    uint32_t candidate_set = 0;      // in candidate_sets()
    int32_t linked_to = kNotLinked;  // in files()
    uint64_t occurrences = 0;        // summed over its pages
    OccurrenceList pages;            // in page tree order
    static constexpr int32_t kNotLinked = -1;
  };
  struct Counts {
    uint64_t pages = 0;
    uint64_t links = 0;
    uint64_t external_links = 0;
    uint64_t ties = 0;
    uint64_t uncertain = 0;
    uint64_t ignored = 0;
    uint64_t new_occurrences = 0;  // ties and uncertain ones not in the baseline
    uint64_t unchanged_pages = 0;  // of pages, those whose target held them already
    uint64_t unchanged_files = 0;  // copies and the style sheet whose target held them already
  };

  AmbiguityReport(std::string source_dir, std::string dest_dir, bool uncertain_links)
      : source_dir_(std::move(source_dir)),
        dest_dir_(std::move(dest_dir)),
        uncertain_links_(uncertain_links) {}

  // Compares every occurrence added from now on with `baseline`, which must
  // outlive the report.
  void UseBaseline(const ReportBaseline* baseline) { baseline_ = baseline; }
  // Names the entries of other sets that pages added from now on may link
  // to; `sets` must outlive the report. The report counts their links apart.
  void UseExternalSets(const ExternalEntries* sets) { external_sets_ = sets; }
  // Keeps of each entry's pages only the first `limit` and counts the
  // others, for a report that shows no more, or none at all: the HTML page
  // lists at most kHtmlListed, and a run that only gates needs the counts.
  // WriteJson needs every page. Before the first page is added.
  void ListPagesUpTo(uint32_t limit) { page_limit_ = limit; }
  static constexpr uint32_t kEveryPage = UINT32_MAX;

  // Counts `page` as written and folds in what its words left undecided.
  // Pages come in page tree order; `index` is that of their tree.
  void AddPage(const TFileItem& page, const PageIndex& index, const PageReport& page_report);
  // Counts a page written whose target held its text already.
  void CountUnchangedPage() { ++counts_.unchanged_pages; }
  // Counts copies and style sheets whose targets held them already.
  void CountUnchangedFiles(uint64_t files) { counts_.unchanged_files += files; }

  const std::string& source_dir() const { return source_dir_; }
  const std::string& dest_dir() const { return dest_dir_; }
  bool uncertain_links() const { return uncertain_links_; }
  bool has_baseline() const { return baseline_ != nullptr; }
  bool has_external_sets() const { return external_sets_ != nullptr; }
  const Counts& counts() const { return counts_; }
  // Every page the entries name, in order of first mention.
  const LargeVector<File>& files() const { return files_; }
  // Each distinct set once, in order of first use: indexes in files(), in
  // name-index order.
  const std::vector<std::vector<uint32_t>>& candidate_sets() const { return candidate_sets_; }
  // In order of first occurrence.
  const LargeVector<Entry>& entries() const { return entries_; }
  // How many distinct words as written the entries have: their word
  // numbers, given in order of first occurrence, are below it.
  uint32_t word_count() const { return static_cast<uint32_t>(words_.size()); }

  // The report as JSON, written in pieces to `out` (of a report that keeps
  // every page): "kestril_report" 2, the
  // directories, the counts (with other sets, "external_links" too), "files", "candidate_sets" and
  // "ambiguous", one entry a line. Bytes that are not UTF-8 become U+FFFD.
  // The lists of files and entries are formatted on `threads` threads.
  Status WriteJson(WritableFile& out, unsigned threads = 1) const;

 private:
  uint32_t FileNumber(const TFileItem& page, const PageIndex& index);
  uint32_t ExternalFileNumber(uint32_t entry);
  uint32_t AddFile(std::string_view file_name, std::string_view dotted_name, bool external);
  // The number in candidate_sets_ of the candidates of the page's entry
  // `word`: by their address, or else by what they are, made on first use.
  uint32_t SetOf(const PageReport::Entry& word, const PageIndex& index);
  // Where SetOf looks for the candidates of `word`, and asking for it.
  static uint32_t SetTag(const PageReport::Entry& word);
  void PrefetchSet(const PageReport::Entry& word) const;
  uint32_t SetOfContent(const std::vector<uint32_t>& candidates, bool external,
                        const PageIndex& index);
  // Where the entry of the page's `word` with the set `set` is looked for.
  static uint32_t EntryTag(const PageReport::Entry& word, uint32_t set);
  // Asks for what looking for the entry with `tag` reads first.
  void PrefetchEntry(uint32_t tag, const PageReport::Entry& word) const;
  // The entry of the page's `word` with the set `set`, made on first use.
  uint32_t EntryOf(const PageReport::Entry& word, uint32_t set, uint32_t tag,
                   const PageIndex& index);
  // The entries, by the numbers `numbering` gave, or nullptr for kNoNumbering.
  std::vector<uint32_t>* EntriesOfNumbers(uint32_t numbering);
  // Into entries_of_page_ the entry of each of the page's entries, made on
  // first use; numbers the page itself (`page_file`) after the candidates of
  // its first entry.
  void FindEntriesOfPage(const TFileItem& page, const PageIndex& index,
                         const PageReport& page_report, uint32_t* page_file);
  // The number of the word as written, given on first use.
  uint32_t WordNumber(std::string_view word, uint64_t hash);
  bool IsKnown(const Entry& entry, uint32_t page) const;
  // The JSON of `entry`; `new_pages` is room for its list of new pages.
  void AppendEntryJson(std::string& out, const Entry& entry,
                       std::vector<uint32_t>& new_pages) const;

  std::string source_dir_;
  std::string dest_dir_;
  bool uncertain_links_;
  uint32_t page_limit_ = kEveryPage;  // of each entry's pages, those kept
  const ReportBaseline* baseline_ = nullptr;
  const ExternalEntries* external_sets_ = nullptr;
  Counts counts_;
  LargeVector<File> files_;
  WordStore name_store_;        // the names of files_, packed
  std::string page_file_name_;  // FileNumber's, kept for its room
  std::vector<std::vector<uint32_t>> candidate_sets_;
  LargeVector<Entry> entries_;

  // How the pages and sets of the run map onto the report and the baseline.
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> file_of_page_;                       // by TreeIndex: in files_, or kNone
  std::unordered_map<uint32_t, uint32_t> file_of_external_;  // by entry of the other sets
  std::vector<uint32_t> baseline_file_;  // by file: in the baseline's files, or kNone
  std::vector<uint32_t> baseline_set_;   // by set: in the baseline's sets, or kNone
  // What the words and candidates of the pages stand for here, by open
  // addressing (tagged_slots.h): sets by their address, then by what they
  // are; entries by their word and set; words as written.
  struct AddressedSet {
    const std::vector<uint32_t>* address = nullptr;
    bool external = false;
    uint32_t set = 0;
  };
  std::vector<TaggedSlot> address_slots_ = std::vector<TaggedSlot>(256);
  std::vector<AddressedSet> addressed_sets_;
  // By the candidates, of pages here and of other sets.
  std::array<std::unordered_map<std::vector<uint32_t>, uint32_t, NumbersHash>, 2> set_of_content_;
  std::vector<TaggedSlot> entry_slots_ = std::vector<TaggedSlot>(1024);
  std::vector<TaggedSlot> word_slots_ = std::vector<TaggedSlot>(1024);
  std::vector<std::string_view> words_;  // by word number, in name_store_
  // By numbering, then by the numbers it gave: the entry, or kNone.
  std::vector<std::vector<uint32_t>> entry_of_number_;
  // FindEntriesOfPage's, kept for their room: the entries of the page, and
  // those of its words not numbered before.
  std::vector<uint32_t> entries_of_page_;
  struct Unknown {
    uint32_t word = 0;  // in the page's entries
    uint32_t set = 0;
    uint32_t tag = 0;
  };
  std::vector<Unknown> unknown_;
};

// What --fail-on-ambiguous makes of a finished run: a failure that counts
// the occurrences left undecided (with a baseline, also the new ones) when
// there is any (with a baseline, any new one); otherwise Ok.
Status AmbiguityGate(const AmbiguityReport& report);

// "1,234,567": the decimal digits of `value` in groups of three.
std::string WithSeparators(uint64_t value);

}  // namespace kestril

#endif  // KESTRIL_REPORT_AMBIGUITY_REPORT_H_
