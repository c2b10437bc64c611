// What a run had to leave undecided: per page while the pages are resolved,
// and gathered for the whole run into the report a user asks for with
// --report.
#ifndef KESTRIL_AMBIGUITY_REPORT_H_
#define KESTRIL_AMBIGUITY_REPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestril {

class PageIndex;
struct PageTree;
class TFileItem;

// The candidates that shared the best score: ItemList positions, ascending.
// Words that meet the same tie share one set.
using SharedCandidates = std::shared_ptr<const std::vector<uint32_t>>;

// What resolving the words of one page left undecided.
struct PageReport {
  struct Entry {
    std::string word;  // as written, without its trailing full stop
    uint32_t occurrences = 0;
    SharedCandidates candidates;
    const TFileItem* linked_to = nullptr;  // the first candidate, with uncertain links
  };
  std::vector<Entry> entries;  // one per word that met a tie, in order of first occurrence
  uint64_t links = 0;          // links inserted
  uint64_t ties = 0;           // occurrences left plain for a tie
  uint64_t uncertain = 0;      // occurrences linked to the first of a tie
  uint64_t ignored = 0;        // occurrences of listed words that would have been resolved
};

// The report of a whole run, holding the names it shows so that it outlives
// the page tree.
struct AmbiguityReport {
  struct Page {
    std::string file_name;    // with ".htm"
    std::string dotted_name;  // the page's title once linked
  };
  struct Entry {
    uint32_t page = 0;  // in pages
    std::string word;
    uint32_t occurrences = 0;
    uint32_t candidates = 0;         // in candidate_sets
    int64_t linked_to = kNotLinked;  // in pages
    static constexpr int64_t kNotLinked = -1;
  };

  std::string source_dir;
  std::string dest_dir;
  bool uncertain_links = false;
  uint64_t pages_written = 0;
  uint64_t links = 0;
  uint64_t ties = 0;
  uint64_t uncertain = 0;
  uint64_t ignored = 0;
  std::vector<Page> pages;  // those the entries name, in order of first mention
  std::vector<std::vector<uint32_t>> candidate_sets;  // positions in pages, in name-index order
  std::vector<Entry> entries;                         // in page tree order
};

// Adds the page reports (by TreeIndex) of `tree` to `report` in tree order,
// and counts the tree's pages as written.
void GatherPageReports(const PageTree& tree, const PageIndex& index,
                       const std::vector<PageReport>& page_reports, AmbiguityReport* report);

// The report as JSON: "kestril_report" 1, the directories, the counts and
// "ambiguous", one entry a line. Bytes that are not UTF-8 become U+FFFD.
std::string ReportJson(const AmbiguityReport& report);

}  // namespace kestril

#endif  // KESTRIL_AMBIGUITY_REPORT_H_
