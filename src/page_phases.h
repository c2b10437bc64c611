// The phases that visit every page: reading, and parsing with writing.
#ifndef KESTRIL_PAGE_PHASES_H_
#define KESTRIL_PAGE_PHASES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/leftovers.h"
#include "base/status.h"
#include "command_line.h"
#include "destination_files.h"
#include "linking/external_bases.h"
#include "linking/external_sets.h"
#include "linking/ignore_list.h"
#include "linking/link_writer.h"
#include "os/file_system.h"
#include "pages/page_index.h"
#include "pages/page_reader.h"
#include "pages/page_tree.h"
#include "progress.h"
#include "report/ambiguity_report.h"
#include "reporter.h"

namespace kestril {

struct PhaseSettings {
  FileSystem* fs = nullptr;  // where pages are written
  Reporter* reporter = nullptr;
  const RunConfig* config = nullptr;   // the directories, switches and threads
  Progress* progress = nullptr;        // counts pages done, when given
  const IgnoreList* ignore = nullptr;  // words never linked, when given
  // When given, what resolving each page left undecided is folded in here,
  // page by page in tree order.
  AmbiguityReport* report = nullptr;
  // The other sets that words naming no page here link to, when given.
  const ExternalSets* external = nullptr;
  // With other sets: the base class a class page names without a class page
  // of that name here, its last segment only, a view of the page's text,
  // which the tree holds until it is freed. ReadPages fills and finishes it;
  // it must have room for config->threads threads.
  ExternalBases* external_bases = nullptr;
  // Unless pages are written in place: the files the destination held,
  // listed while the pages were read; when not given, listed on writing.
  const DestinationFiles* destination = nullptr;
  // Takes what the workers kept once the pages are written, when given.
  Leftovers* leftovers = nullptr;
};

// True when each page is written over the file it was read from, known to
// hold the text read: the targets need no listing and no second read. Where
// file names ignore case, the targets are listed and compared like those of
// any other destination.
bool WritesInPlace(const RunConfig& config);

// Reports "Reading files...", then gives every page the text `reader` reads for it (the tree takes
// over the memory that holds the texts) and finds each class page's base class (or, with
// settings.external_bases, the name of a base class without a page here). Logs "read" or
// "read, ancestor=Name" per page in tree order. The first page in tree order that cannot be read
// ends the phase with its error, after the lines of the pages before it.
Status ReadPages(PageTree& tree, const PageIndex& index, PageFileReader& reader,
                 const PhaseSettings& settings);

// Reports "Parsing files...", logs "parse" for every page, reports
// "Writing parsed files...", then
// rewrites every page into the destination, each replaced as a whole and
// given the permissions of its source page. A page whose target holds
// exactly its linked text with those permissions already is left as it is
// (in place: whose file held its linked text when read). The first page in
// tree order that fails ends the phase with its error, and leaves no page
// after it written: a page that could be put where nothing stood ahead of
// its turn is taken back again. Each page's SourceText is empty once it is
// parsed.
Status ParseAndWritePages(PageTree& tree, const PageIndex& index, const LinkHeads& heads,
                          const PhaseSettings& settings);

}  // namespace kestril

#endif  // KESTRIL_PAGE_PHASES_H_
