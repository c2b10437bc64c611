/*
 * Renders an ambiguity report as one HTML page and computes the relative link from such a page to
 * the destination. GroupByWord first folds the report's entries into words and picks the ones to
 * show; HtmlWriter then appends markup for them to a string buffer, out_, in page order. The
 * buffer is handed to the file whenever it has grown large enough, and once more at the end. The
 * first failed write stays in status_ and becomes the result. Names from the report pass through
 * an escaper on their way into the buffer.
 */
#include "report/report_html.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/escaping.h"
#include "base/utf8.h"
#include "base/utf8_path.h"

namespace kestril {

namespace {

// Lists longer than this are folded away until the reader opens them.
constexpr size_t kOpenListLength = 12;

constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:1em 2em;line-height:1.4;color:#222}"
    "h1{font-size:1.4em}"
    "h2{font-size:1.1em;margin:1.4em 0 .3em;border-bottom:1px solid #ccc}"
    "h2 span{font-weight:normal;color:#555}"
    "table{border-collapse:collapse}"
    "td{padding:0 1.5em 0 0}"
    "td.n{text-align:right}"
    "th{text-align:left;padding:0 1.5em 0 0;font-weight:normal;color:#555}"
    "div.tie{margin:0 0 .6em 1em}"
    "ul{margin:.2em 0;columns:20em}"
    "a{color:#2020a0;text-decoration:none}"
    "a:hover{text-decoration:underline}"
    "summary{cursor:pointer}";

// Bytes are made valid UTF-8 before they are escaped, since the page declares that charset: a
// stray 0xFF comes out as U+FFFD. The quick path gives up as soon as either condition fails.
void AppendText(std::string& out, std::string_view bytes) {
  // Names almost always are valid text with nothing to escape.
  if (IsUtf8Text(bytes) && !NeedsHtmlEscape(bytes)) {
    out += bytes;
    return;
  }
  std::string text;
  AppendValidUtf8(text, bytes);
  AppendHtmlEscaped(out, text);
}

// Gives "1 page", "0 pages" or "1,234 pages": zero takes the plural form.
std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return WithSeparators(count) + " " + std::string(count == 1 ? one : many);
}

// A word as written, over all its entries (one per set of candidates it met).
struct WordGroup {
  // A view taken from the word's first entry; the group owns no text.
  std::string_view word;
  uint64_t occurrences = 0;
  // The sum over the word's entries, so a page where the word met two sets counts twice.
  size_t pages = 0;
  size_t sets = 0;
  // The ends of the word's chain through next_entry; they mean something only when `sets` is not
  // 0.
  uint32_t first_entry = 0;
  uint32_t last_entry = 0;
};

// The words of a report, of which only the most frequent are shown: the
// others are counted.
struct WordGroups {
  std::vector<WordGroup> by_number;  // by word number
  std::vector<uint32_t> next_entry;  // by entry: the next of its word, in order
  // The word numbers of the `shown` most often left undecided, the most
  // first (in order of first occurrence among equals).
  std::vector<uint32_t> shown;
  uint64_t others_occurrences = 0;  // of the words not shown

  // The entries of `group`, the most frequent first (in order among equals).
  std::vector<const AmbiguityReport::Entry*> EntriesOf(const WordGroup& group,
                                                       const AmbiguityReport& report) const {
    std::vector<const AmbiguityReport::Entry*> entries;
    entries.reserve(group.sets);
    // The chain has no end mark: next_entry of a word's last entry stays 0, which is also a real
    // entry number. So the walk stops at last_entry, and the group must have at least one entry.
    for (uint32_t e = group.first_entry;; e = next_entry[e]) {
      entries.push_back(&report.entries()[e]);
      if (e == group.last_entry) break;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return a->occurrences > b->occurrences; });
    return entries;
  }
};

// Groups the entries by their word number, which needs no look at the
// words themselves, and puts only the words shown in order: a large report
// has tens of thousands of words and shows a thousand.
WordGroups GroupByWord(const AmbiguityReport& report, size_t shown) {
  WordGroups groups;
  groups.by_number.resize(report.word_count());
  groups.next_entry.resize(report.entries().size());
  // One pass links each word's entries in order. If entries 0, 1 and 2 belong to words 0, 1 and 0,
  // then word 0 gets first_entry 0, last_entry 2 and next_entry[0] = 2.
  for (uint32_t e = 0; e < report.entries().size(); ++e) {
    const AmbiguityReport::Entry& entry = report.entries()[e];
    WordGroup& group = groups.by_number[entry.word_number];
    if (group.sets == 0) {
      group.word = entry.word;
      group.first_entry = e;
    } else {
      groups.next_entry[group.last_entry] = e;
    }
    group.last_entry = e;
    group.occurrences += entry.occurrences;
    group.pages += entry.pages.size();
    ++group.sets;
  }
  std::vector<uint32_t> order(groups.by_number.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Word numbers follow first occurrence, so they break ties in it.
  auto before = [&](uint32_t a, uint32_t b) {
    uint64_t in_a = groups.by_number[a].occurrences, in_b = groups.by_number[b].occurrences;
    return in_a != in_b ? in_a > in_b : a < b;
  };
  shown = std::min(shown, order.size());
  auto last_shown = order.begin() + static_cast<std::ptrdiff_t>(shown);
  // Moves the words to show to the front without sorting the rest, which are merely summed.
  // Because `before` never calls two words equal, ties at the edge are settled too: with counts 1,
  // 3, 3, 2 and one word shown, word 1 is picked over word 2, and others_occurrences becomes 6.
  std::nth_element(order.begin(), last_shown, order.end(), before);
  for (size_t i = shown; i < order.size(); ++i) {
    groups.others_occurrences += groups.by_number[order[i]].occurrences;
  }
  order.resize(shown);
  std::sort(order.begin(), order.end(), before);
  groups.shown = std::move(order);
  return groups;
}

// Whether `href` names neither a scheme nor a path from the root or a host.
bool IsRelativeHref(std::string_view href) {
  if (!href.empty() && href.front() == '/') return false;
  size_t colon = href.find(':');
  // A colon marks a scheme only ahead of the first "/", "?" or "#". In "a/b:c" the colon at 3
  // follows the slash at 1, so the href is relative. In "file:x" the search for those characters
  // gives npos, the largest size_t, which the colon's 4 does not exceed, so it is not.
  return colon == std::string_view::npos || colon > href.find_first_of("/?#");
}

// Borrows the report, the href and the file, which must outlive the writer. One writer makes one
// page, as status_ is never reset.
class HtmlWriter {
 public:
  HtmlWriter(const AmbiguityReport& report, std::string_view dest_href, WritableFile& file)
      : report_(report), dest_href_(dest_href), file_(file) {}

  Status Write() {
    out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out_ += "<title>kestril: words left undecided</title>\n<style>";
    out_ += kStyle;
    out_ += "</style>\n</head>\n<body>\n<h1>Words left undecided</h1>\n";
    Counts();
    WordGroups groups = GroupByWord(report_, kHtmlWordsInFull + kHtmlWordsInTable);
    if (groups.by_number.empty()) {
      out_ += "<p>Every word that names a page had one best page.</p>\n";
    }
    // The words arrive sorted, so the first hundred get sections and the rest of `shown` become
    // table rows. With 1,103 words that makes 100 sections, 1,000 rows and 3 words merely counted.
    size_t in_full = std::min(groups.shown.size(), kHtmlWordsInFull);
    for (size_t i = 0; i < in_full; ++i) Group(groups.by_number[groups.shown[i]], groups);
    OtherWords(groups, in_full);
    out_ += "</body>\n</html>\n";
    Flush();
    return status_;
  }

 private:
  // A threshold, not a limit: Pass is called after a whole word or table row, so a piece may
  // exceed it by that much.
  static constexpr size_t kPiece = size_t{256} * 1024;

  void Pass() {
    if (out_.size() >= kPiece) Flush();
  }
  void Flush() {
    // After a failure nothing more is appended to the file, but the buffer is still emptied, so
    // the rest of the page does not pile up in memory.
    if (status_.ok() && !out_.empty()) status_ = file_.Append(out_);
    out_.clear();
  }

  void Counts() {
    out_ += "<p>Pages of <code>";
    AppendText(out_, report_.source_dir());
    out_ += "</code> linked into <code>";
    AppendText(out_, report_.dest_dir());
    out_ += report_.uncertain_links() ? "</code>, uncertain links on.</p>\n"
                                      : "</code>, uncertain links off.</p>\n";
    const AmbiguityReport::Counts& counts = report_.counts();
    out_ += "<table>\n";
    Count("pages written", counts.pages);
    Count("links inserted", counts.links);
    if (report_.has_external_sets()) Count("links inserted to other sets", counts.external_links);
    Count("occurrences left plain for a tie", counts.ties);
    Count("occurrences linked to the first of a tie", counts.uncertain);
    Count("occurrences of ignored words", counts.ignored);
    if (report_.has_baseline()) Count("occurrences new since the baseline", counts.new_occurrences);
    out_ += "</table>\n";
    if (!report_.entries().empty()) {
      out_ +=
          "<p>Each word below named several pages that scored alike. Written with a qualifier "
          "in the source (<code>TWidget.Run</code> for <code>Run</code>) it links to one "
          "page.</p>\n";
    }
  }

  void Count(std::string_view what, uint64_t value) {
    out_.append("<tr><td>").append(what).append("</td><td class=\"n\">");
    out_.append(WithSeparators(value)).append("</td></tr>\n");
  }

  void Group(const WordGroup& group, const WordGroups& groups) {
    out_ += "<h2>";
    AppendText(out_, group.word);
    out_.append(" <span>").append(Plural(group.occurrences, "occurrence", "occurrences"));
    out_.append(" on ").append(Plural(group.pages, "page", "pages")).append("</span></h2>\n");
    std::vector<const AmbiguityReport::Entry*> ties = groups.EntriesOf(group, report_);
    size_t sets = std::min(ties.size(), kHtmlSetsPerWord);
    // Tie takes what it lists off this number. Three sets of 8 pages each list 8, 8 and 4.
    size_t pages_left = kHtmlListed;  // a word lists this many pages across its sets
    for (size_t i = 0; i < sets; ++i) Tie(*ties[i], pages_left);
    if (ties.size() > sets) {
      uint64_t occurrences = 0;
      for (size_t i = sets; i < ties.size(); ++i) occurrences += ties[i]->occurrences;
      out_.append("<p class=\"more\">and ")
          .append(Plural(ties.size() - sets, "more set", "more sets"));
      out_.append(" of candidates, ")
          .append(Plural(occurrences, "occurrence", "occurrences"))
          .append("</p>\n");
    }
    Pass();
  }

  void Tie(const AmbiguityReport::Entry& entry, size_t& pages_left) {
    const std::vector<uint32_t>& candidates = report_.candidate_sets()[entry.candidate_set];
    out_ += "<div class=\"tie\">\n";
    List(Plural(candidates.size(), "candidate", "candidates"), candidates.size(), kHtmlListed,
         "more candidate", "more candidates", [&](size_t i) { PageLink(candidates[i]); });
    std::string where =
        report_.uncertain_links() ? "linked to the first candidate on " : "left plain on ";
    where += Plural(entry.pages.size(), "page", "pages");
    // Once earlier sets have used up the word's pages, the heading stands alone as a paragraph,
    // still giving the full number of pages.
    if (pages_left == 0) {
      out_.append("<p>").append(where).append("</p>\n");
    } else {
      size_t listed = std::min(entry.pages.size(), pages_left);
      pages_left -= listed;
      // List shows the pages one after the other, from the first.
      OccurrenceList::Iterator next = entry.pages.begin();
      // The callback ignores its index and steps `next` instead, so it relies on List calling it
      // once per item shown, in order. `listed` never exceeds kHtmlListed, so a report that kept
      // just that many pages per entry is enough here.
      List(where, entry.pages.size(), listed, "more page", "more pages", [&](size_t) {
        AmbiguityReport::Occurrences page = *next;
        ++next;
        PageLink(page.page);
        out_.append(" (").append(WithSeparators(page.count)).append(")");
        if (page.is_new) out_ += " <em>new</em>";
      });
    }
    out_ += "</div>\n";
  }

  // A list with its heading, folded away when it is long; past `shown` items
  // only their number is told.
  template <typename Item>
  void List(const std::string& heading, size_t count, size_t shown, std::string_view more,
            std::string_view more_plural, Item item) {
    shown = std::min(count, shown);
    // Folding goes by the full count, not by what is shown: 12 items are open, 13 are folded, even
    // if few of them are listed. The heading is inserted unescaped, so callers must pass text
    // without markup characters.
    out_ += count > kOpenListLength ? "<details>" : "<details open>";
    out_.append("<summary>").append(heading).append("</summary>\n<ul>\n");
    for (size_t i = 0; i < shown; ++i) {
      out_ += "<li>";
      item(i);
      out_ += "</li>\n";
    }
    out_ += "</ul>\n";
    if (count > shown) {
      out_.append("<p>and ").append(Plural(count - shown, more, more_plural)).append("</p>\n");
    }
    out_ += "</details>\n";
  }

  // The words not shown in full: a row each for the next ones, then a count.
  void OtherWords(const WordGroups& groups, size_t from) {
    // Returning here loses no count: words are left out of `shown` only when it is full, and then
    // it holds more than the words shown in full.
    if (from >= groups.shown.size()) return;
    size_t to = groups.shown.size();
    out_ += "<h2>Other words</h2>\n<table>\n";
    out_ += "<tr><th>word</th><th>occurrences</th><th>pages</th><th>sets</th></tr>\n";
    for (size_t i = from; i < to; ++i) {
      const WordGroup& group = groups.by_number[groups.shown[i]];
      out_ += "<tr><td>";
      AppendText(out_, group.word);
      out_.append("</td><td class=\"n\">").append(WithSeparators(group.occurrences));
      out_.append("</td><td class=\"n\">").append(WithSeparators(group.pages));
      out_.append("</td><td class=\"n\">").append(WithSeparators(group.sets));
      out_ += "</td></tr>\n";
      Pass();
    }
    out_ += "</table>\n";
    size_t others = groups.by_number.size() - to;
    if (others == 0) return;
    out_.append("<p class=\"more\">and ").append(Plural(others, "more word", "more words"));
    out_.append(", ").append(Plural(groups.others_occurrences, "occurrence", "occurrences"));
    out_ += "; a report written as JSON lists every one.</p>\n";
  }

  void PageLink(uint32_t file) {
    const AmbiguityReport::File& page = report_.files()[file];
    out_ += "<a href=\"";
    if (!page.external) {
      out_ += dest_href_;
      AppendUrlPathEscaped(out_, page.file_name);
    } else {
      // Relative to the destination's pages, as the link on them is.
      if (IsRelativeHref(page.file_name)) out_ += dest_href_;
      AppendUrlEscaped(out_, page.file_name);
    }
    out_ += "\">";
    AppendText(out_, page.dotted_name);
    out_ += "</a>";
  }

  const AmbiguityReport& report_;
  std::string_view dest_href_;
  WritableFile& file_;
  std::string out_;
  Status status_;
};

}  // namespace

// After an error `file` may hold the beginning of a page, so the caller should write to something
// it can discard, as WriteReport does with its pending file.
Status WriteReportHtml(const AmbiguityReport& report, std::string_view dest_href,
                       WritableFile& file) {
  return HtmlWriter(report, dest_href, file).Write();
}

// Works on the text of the paths alone. From "/tmp/r.html" to "out/" with working directory
// "/work", `from` is "/tmp", `to` is "/work/out" and the result is "../work/out/".
std::string RelativeDirectoryHref(const std::string& report_path, const std::string& dest_dir,
                                  const std::string& working_dir) {
  namespace fs = std::filesystem;
  fs::path base = PathFromUtf8(working_dir);
  auto absolute = [&](const std::string& path) {
    fs::path p = PathFromUtf8(path);
    return (p.is_absolute() ? p : base / p).lexically_normal();
  };
  fs::path from = absolute(report_path).parent_path();
  fs::path to = absolute(dest_dir);
  // "out/" ends in an empty file name; left in place, it would give a second slash when one is
  // added at the end.
  if (to.filename().empty()) to = to.parent_path();
  std::string relative = GenericUtf8Of(to.lexically_relative(from));
  std::string href;
  if (relative.empty() || relative == ".") return "./";
  // With "./" in front, a first directory name that contains a colon cannot be read as a URL
  // scheme.
  if (relative.compare(0, 2, "..") != 0) href = "./";
  AppendUrlPathEscaped(href, relative);
  return href + "/";
}

bool IsHtmlReportPath(std::string_view path) {
  constexpr std::string_view kHtml = ".html";
  // The size is checked first because the subtraction would wrap around for a shorter path. Case
  // matters: "r.HTML" gets JSON. PagesShownPerEntry and WriteReport both ask here, so the pages
  // kept suit the format written.
  return path.size() >= kHtml.size() && path.substr(path.size() - kHtml.size()) == kHtml;
}

}  // namespace kestril
