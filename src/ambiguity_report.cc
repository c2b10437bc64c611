/*
 * Merges the per-page records of undecided words into one run-wide report and writes that report
 * as JSON. Gathering walks the pages in tree order, numbers each page when an entry first mentions
 * it and stores equal candidate sets once, so entries refer to pages and sets only by position.
 * The JSON writer follows those positions back to names, so gathering has to come first. Because
 * tree order alone decides the numbering, the output does not depend on the order in which the
 * page reports were filled.
 */
#include "ambiguity_report.h"

#include <map>

#include "page_index.h"
#include "utf8.h"

namespace kestril {

namespace {

// Gives each page an entry names a position in report.pages on first sight.
class PageNumbers {
 public:
  PageNumbers(const PageIndex& index, AmbiguityReport& report)
      : index_(index), report_(report), numbers_(index.size(), kNone) {}

  // The slot is a reference, so the new number is remembered for the next mention. It is taken
  // before the push, which makes it the position of the page about to be added.
  uint32_t Of(const TFileItem& page) {
    uint32_t& number = numbers_[page.TreeIndex];
    if (number == kNone) {
      number = static_cast<uint32_t>(report_.pages.size());
      report_.pages.push_back(
          {std::string(page.FileName) + ".htm", std::string(index_.DottedName(page))});
    }
    return number;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  const PageIndex& index_;
  AmbiguityReport& report_;
  std::vector<uint32_t> numbers_;  // by TreeIndex
};

void AppendJsonString(std::string& out, std::string_view bytes) {
  std::string text;
  AppendValidUtf8(text, bytes);
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// The line ends in a comma, so another member has to follow it; "ambiguous" comes after the last
// count.
void AppendCount(std::string& out, const char* name, uint64_t value) {
  out.append("  \"").append(name).append("\": ").append(std::to_string(value)).append(",\n");
}

}  // namespace

void GatherPageReports(const PageTree& tree, const PageIndex& index,
                       const std::vector<PageReport>& page_reports, AmbiguityReport* report) {
  report->pages_written += tree.TreeOrder.size();
  PageNumbers numbers(index, *report);
  // Sets are shared by words that meet the same tie on neighbouring pages;
  // alike sets met elsewhere are found by their contents.
  std::map<const std::vector<uint32_t>*, uint32_t> set_numbers;
  // Keyed by the positions themselves: if two pages hold separate vectors {4, 9}, the first gets
  // set number 0 and the second finds that 0 here.
  std::map<std::vector<uint32_t>, uint32_t> set_numbers_by_contents;
  for (const TFileItem* page : tree.TreeOrder) {
    const PageReport& page_report = page_reports[page->TreeIndex];
    report->links += page_report.links;
    report->ties += page_report.ties;
    report->uncertain += page_report.uncertain;
    report->ignored += page_report.ignored;
    for (const PageReport::Entry& entry : page_report.entries) {
      // The pointer is tried first, so a shared set has its contents compared only once. The page
      // reports keep the sets alive during the call, so no address is reused.
      auto [set, added] = set_numbers.try_emplace(entry.candidates.get(), 0);
      if (added) {
        auto [same, new_set] = set_numbers_by_contents.try_emplace(
            *entry.candidates, static_cast<uint32_t>(report->candidate_sets.size()));
        set->second = same->second;
        if (new_set) {
          std::vector<uint32_t> candidates;
          candidates.reserve(entry.candidates->size());
          for (uint32_t list_index : *entry.candidates) {
            candidates.push_back(numbers.Of(*index.Item(list_index)));
          }
          report->candidate_sets.push_back(std::move(candidates));
        }
      }
      AmbiguityReport::Entry gathered;
      // A new set's candidates are numbered before the page itself: if the first entry has three
      // candidates, they take 0 to 2 and its page 3.
      gathered.page = numbers.Of(*page);
      gathered.word = entry.word;
      gathered.occurrences = entry.occurrences;
      gathered.candidates = set->second;
      if (entry.linked_to) gathered.linked_to = numbers.Of(*entry.linked_to);
      report->entries.push_back(std::move(gathered));
    }
  }
}

std::string ReportJson(const AmbiguityReport& report) {
  // File names are escaped once, however many entries name them.
  std::vector<std::string> names;
  names.reserve(report.pages.size());
  for (const AmbiguityReport::Page& page : report.pages) {
    names.emplace_back();
    AppendJsonString(names.back(), page.file_name);
  }
  // The report can run to gigabytes: its size is found first, so that it is
  // written once into memory taken once.
  size_t size = 1024 + 2 * (report.source_dir.size() + report.dest_dir.size());
  for (const AmbiguityReport::Entry& entry : report.entries) {
    // A control byte in a word grows to six characters, hence the factor 6. The names are already
    // escaped and quoted.
    size += 128 + names[entry.page].size() + 6 * entry.word.size();
    for (uint32_t candidate : report.candidate_sets[entry.candidates]) {
      size += names[candidate].size() + 2;
    }
  }
  std::string out;
  out.reserve(size);
  out += "{\n  \"kestril_report\": 1,\n  \"source\": ";
  AppendJsonString(out, report.source_dir);
  out += ", \"destination\": ";
  AppendJsonString(out, report.dest_dir);
  out += report.uncertain_links ? ",\n  \"uncertain_links\": true,\n"
                                : ",\n  \"uncertain_links\": false,\n";
  AppendCount(out, "pages", report.pages_written);
  AppendCount(out, "links", report.links);
  AppendCount(out, "ties", report.ties);
  AppendCount(out, "uncertain", report.uncertain);
  AppendCount(out, "ignored", report.ignored);
  AppendCount(out, "unchanged_pages", report.unchanged_pages);
  AppendCount(out, "unchanged_files", report.unchanged_files);
  out += "  \"ambiguous\": [";
  const char* separator = "\n";
  for (const AmbiguityReport::Entry& entry : report.entries) {
    out.append(separator).append("    {\"page\": ").append(names[entry.page]);
    out += ", \"word\": ";
    AppendJsonString(out, entry.word);
    out.append(", \"occurrences\": ").append(std::to_string(entry.occurrences));
    out += ", \"candidates\": [";
    const std::vector<uint32_t>& candidates = report.candidate_sets[entry.candidates];
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (i > 0) out += ", ";
      out += names[candidates[i]];
    }
    out += "], \"linked_to\": ";
    // Tested before the cast below, since -1 as a size_t would index far outside the names.
    if (entry.linked_to == AmbiguityReport::Entry::kNotLinked) {
      out += "null";
    } else {
      out += names[static_cast<size_t>(entry.linked_to)];
    }
    out += "}";
    separator = ",\n";
  }
  out += report.entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace kestril
