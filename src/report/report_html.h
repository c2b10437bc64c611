// The ambiguity report as a page for people.
#ifndef KESTRIL_REPORT_REPORT_HTML_H_
#define KESTRIL_REPORT_REPORT_HTML_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "os/file_system.h"
#include "report/ambiguity_report.h"

namespace kestril {

// Writes one self-contained HTML page (inline style, no script) to `file`
// in pieces: the counts at the top, then the words that met a tie, the most
// frequent first; for each, its sets of tied candidates, each shown once
// with the pages where the word met it. Lists show their first 20 items and
// count the rest, and a set longer than that is listed in full once at the
// end, so the page grows with the distinct words and sets, not the pages.
// Every page it names is a link: `dest_href` (a relative URL ending with "/")
// followed by the page's file name.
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
