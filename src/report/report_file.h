// The file --report writes: checked before a run writes anything, written
// at its end, piece by piece as it is produced.
#ifndef KESTRIL_REPORT_REPORT_FILE_H_
#define KESTRIL_REPORT_REPORT_FILE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/status.h"
#include "os/file_system.h"
#include "report/ambiguity_report.h"

namespace kestril {

// Fails, naming `path`, when no report could be written there: its directory
// is missing or takes no new file, or `path` is a directory. Leaves nothing
// behind.
Status CheckReportPath(FileSystem& fs, const std::string& path);

// How many pages of each entry the report written at `path`, or no report
// file at all (a run that only compares or gates), shows: the number to give
// AmbiguityReport::ListPagesUpTo before the run.
uint32_t PagesShownPerEntry(const std::optional<std::string>& path);

// Replaces the file at `path` as a whole with the report, written to a
// pending file in pieces as they are produced: an HTML page when the name
// ends in ".html" (its links lead from where it really lands, links
// followed, to where the destination really is: relative, or as file: URLs
// where no relative path leads there, as to another drive), JSON otherwise,
// formatted on `threads` threads.
Status WriteReport(FileSystem& fs, const std::string& path, const AmbiguityReport& report,
                   unsigned threads = 1);

}  // namespace kestril

#endif  // KESTRIL_REPORT_REPORT_FILE_H_
