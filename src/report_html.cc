/*
 * Turns an ambiguity report into one HTML page with its style inside. The flat entries are first
 * grouped by word and, within a word, by candidate set, both with the most occurrences first; a
 * writer then appends the totals and a section per word to a single string. The groups hold views
 * of and pointers into the report, which has to stay unchanged until the page is done. The link
 * from the report's directory to the pages is worked out separately and passed in ready for use.
 */
#include "report_html.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "link_markup.h"
#include "utf8.h"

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
    "div.tie{margin:0 0 .6em 1em}"
    "ul{margin:.2em 0;columns:20em}"
    "a{color:#2020a0;text-decoration:none}"
    "a:hover{text-decoration:underline}"
    "summary{cursor:pointer}";

// The bytes are made valid UTF-8 before they are escaped, so a name such as P.&<\xFF comes out as
// P.&amp;&lt; and a replacement character.
void AppendText(std::string& out, std::string_view bytes) {
  std::string text;
  AppendValidUtf8(text, bytes);
  AppendHtmlEscaped(out, text);
}

// Every byte but letters, digits, "-", ".", "_", "~" and "/" as %XX, so the
// link reaches the file of exactly these bytes.
void AppendUrlPath(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : bytes) {
    // Plain char may be signed: a byte such as 0xFF would then be negative, and its shifted value
    // would index outside kHex. As unsigned it gives %FF.
    unsigned char u = static_cast<unsigned char>(c);
    bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                 u == '-' || u == '.' || u == '_' || u == '~' || u == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
}

std::string WithSeparators(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
  // before index 1, with six left, and one before index 4, with three left.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return WithSeparators(count) + " " + std::string(count == 1 ? one : many);
}

// The entries of one word that met one set of candidates.
struct Tie {
  // An index into the report's candidate_sets. Entries are compared by this number, not by the
  // contents of the sets.
  uint32_t candidates = 0;
  uint64_t occurrences = 0;
  std::vector<const AmbiguityReport::Entry*> entries;  // in page tree order
};

struct WordGroup {
  std::string_view word;
  uint64_t occurrences = 0;
  size_t pages = 0;
  std::vector<Tie> ties;  // the most frequent first
};

// Counts one page per entry, so the report may hold a word just once per page and set. Two entries
// for Run with set 0 and one with set 1 give one group of three pages with two ties.
std::vector<WordGroup> GroupByWord(const AmbiguityReport& report) {
  std::map<std::string_view, WordGroup> groups;
  for (const AmbiguityReport::Entry& entry : report.entries) {
    WordGroup& group = groups[entry.word];
    group.word = entry.word;
    group.occurrences += entry.occurrences;
    ++group.pages;
    auto tie = std::find_if(group.ties.begin(), group.ties.end(),
                            [&](const Tie& t) { return t.candidates == entry.candidates; });
    // The insertion may move the whole vector, so the iterator it returns replaces the old one
    // before the tie is used.
    if (tie == group.ties.end()) tie = group.ties.insert(tie, Tie{entry.candidates, 0, {}});
    tie->occurrences += entry.occurrences;
    tie->entries.push_back(&entry);
  }
  std::vector<WordGroup> sorted;
  sorted.reserve(groups.size());
  for (auto& [word, group] : groups) {
    std::stable_sort(group.ties.begin(), group.ties.end(),
                     [](const Tie& a, const Tie& b) { return a.occurrences > b.occurrences; });
    sorted.push_back(std::move(group));
  }
  // The map hands the groups over in byte order of their words, and the stable sort keeps that
  // order among words met equally often.
  std::stable_sort(sorted.begin(), sorted.end(), [](const WordGroup& a, const WordGroup& b) {
    return a.occurrences > b.occurrences;
  });
  return sorted;
}

class HtmlWriter {
 public:
  HtmlWriter(const AmbiguityReport& report, std::string_view dest_href)
      : report_(report), dest_href_(dest_href) {}

  std::string Write() {
    out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out_ += "<title>kestril: words left undecided</title>\n<style>";
    out_ += kStyle;
    out_ += "</style>\n</head>\n<body>\n<h1>Words left undecided</h1>\n";
    Counts();
    std::vector<WordGroup> groups = GroupByWord(report_);
    if (groups.empty()) out_ += "<p>Every word that names a page had one best page.</p>\n";
    for (const WordGroup& group : groups) Group(group);
    out_ += "</body>\n</html>\n";
    // Moves the text out of the member, which a plain return would copy, so a writer serves for
    // one call.
    return std::move(out_);
  }

 private:
  void Counts() {
    out_ += "<p>Pages of <code>";
    AppendText(out_, report_.source_dir);
    out_ += "</code> linked into <code>";
    AppendText(out_, report_.dest_dir);
    out_ += report_.uncertain_links ? "</code>, uncertain links on.</p>\n"
                                    : "</code>, uncertain links off.</p>\n";
    out_ += "<table>\n";
    Count("pages written", report_.pages_written);
    Count("links inserted", report_.links);
    Count("occurrences left plain for a tie", report_.ties);
    Count("occurrences linked to the first of a tie", report_.uncertain);
    Count("occurrences of ignored words", report_.ignored);
    out_ += "</table>\n";
    if (!report_.entries.empty()) {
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

  void Group(const WordGroup& group) {
    out_ += "<h2>";
    AppendText(out_, group.word);
    out_.append(" <span>").append(Plural(group.occurrences, "occurrence", "occurrences"));
    out_.append(" on ").append(Plural(group.pages, "page", "pages")).append("</span></h2>\n");
    for (const Tie& tie : group.ties) TieSet(tie);
  }

  void TieSet(const Tie& tie) {
    const std::vector<uint32_t>& candidates = report_.candidate_sets[tie.candidates];
    out_ += "<div class=\"tie\">\n";
    List(Plural(candidates.size(), "candidate", "candidates"), candidates.size(),
         [&](size_t i) { PageLink(candidates[i]); });
    std::string where =
        report_.uncertain_links ? "linked to the first candidate on " : "left plain on ";
    List(where + Plural(tie.entries.size(), "page", "pages"), tie.entries.size(), [&](size_t i) {
      PageLink(tie.entries[i]->page);
      out_.append(" (").append(WithSeparators(tie.entries[i]->occurrences)).append(")");
    });
    out_ += "</div>\n";
  }

  // A list with its heading, folded away when it is long.
  template <typename Item>
  void List(const std::string& heading, size_t count, Item item) {
    // Twelve items are still shown open; the thirteenth folds the list.
    out_ += count > kOpenListLength ? "<details>" : "<details open>";
    out_.append("<summary>").append(heading).append("</summary>\n<ul>\n");
    for (size_t i = 0; i < count; ++i) {
      out_ += "<li>";
      item(i);
      out_ += "</li>\n";
    }
    out_ += "</ul>\n</details>\n";
  }

  void PageLink(uint32_t page) {
    out_ += "<a href=\"";
    // Goes in without encoding, so it has to be encoded already and end in a slash: ../out/ and
    // P_B.htm make ../out/P_B.htm.
    out_ += dest_href_;
    AppendUrlPath(out_, report_.pages[page].file_name);
    out_ += "\">";
    AppendText(out_, report_.pages[page].dotted_name);
    out_ += "</a>";
  }

  const AmbiguityReport& report_;
  std::string_view dest_href_;
  std::string out_;
};

}  // namespace

std::string ReportHtml(const AmbiguityReport& report, std::string_view dest_href) {
  return HtmlWriter(report, dest_href).Write();
}

// Works on the text of the paths alone, without asking the file system. For /tmp/r.html and out/
// with /work as working directory it goes from /tmp to /work/out, which is ../work/out/.
std::string RelativeDirectoryHref(const std::string& report_path, const std::string& dest_dir,
                                  const std::string& working_dir) {
  namespace fs = std::filesystem;
  fs::path base(working_dir);
  auto absolute = [&](const std::string& path) {
    fs::path p(path);
    return (p.is_absolute() ? p : base / p).lexically_normal();
  };
  fs::path from = absolute(report_path).parent_path();
  fs::path to = absolute(dest_dir);
  // The normal form of out/ keeps its slash and so has an empty last part. That part is dropped
  // here, or the slash added at the end would be a second one.
  if (to.filename().empty()) to = to.parent_path();
  std::string relative = to.lexically_relative(from).generic_string();
  std::string href;
  if (relative.empty() || relative == ".") return "./";
  if (relative.compare(0, 2, "..") != 0) href = "./";
  AppendUrlPath(href, relative);
  return href + "/";
}

bool IsHtmlReportPath(std::string_view path) {
  constexpr std::string_view kHtml = ".html";
  // The length is compared first: for a shorter path the subtraction would wrap around and substr
  // would throw. Case counts, so r.HTML does not match.
  return path.size() >= kHtml.size() && path.substr(path.size() - kHtml.size()) == kHtml;
}

}  // namespace kestril
