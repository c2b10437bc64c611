// The ambiguity report as a page for people.
#ifndef KESTRIL_REPORT_REPORT_HTML_H_
#define KESTRIL_REPORT_REPORT_HTML_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/status.h"
#include "os/file_system.h"
#include "report/ambiguity_report.h"

namespace kestril {

// How much of the report the HTML page shows: each list its first
// kHtmlListed items, the rest counted; the kHtmlWordsInFull most frequent
// words with their candidate sets (at most kHtmlSetsPerWord each) and at most
// kHtmlListed pages per word; the next kHtmlWordsInTable words as a row each;
// the words past those counted. So the page stays a few megabytes, however
// many words and pages the run met; the JSON report holds everything.
constexpr size_t kHtmlListed = 20;
constexpr size_t kHtmlWordsInFull = 100;
constexpr size_t kHtmlSetsPerWord = 5;
constexpr size_t kHtmlWordsInTable = 1000;

// Writes one self-contained HTML page (inline style, no script) to `file`
// in pieces: the counts at the top, then the words that met a tie, the most
// frequent first, shown as far as the bounds above allow; for each word shown
// in full, its sets of tied candidates, each shown once with the pages where
// the word met it. Every page it names is a link: `dest_href` (a relative URL
// ending with "/") followed by the page's file name.
Status WriteReportHtml(const AmbiguityReport& report, std::string_view dest_href,
                       WritableFile& file);

// The relative URL, ending with "/", that leads from the directory of a
// report written at `report_path` to `dest_dir`. Relative paths are taken
// from `working_dir` (absolute); names are compared as written, so a
// symbolic link on the way is not seen through.
std::string RelativeDirectoryHref(const std::string& report_path, const std::string& dest_dir,
                                  const std::string& working_dir);

// True when the report written at `path` is the HTML page, not JSON.
bool IsHtmlReportPath(std::string_view path);

}  // namespace kestril

#endif  // KESTRIL_REPORT_REPORT_HTML_H_
