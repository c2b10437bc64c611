#include "page_phases.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii_case.h"
#include "base/in_order_pipeline.h"
#include "base/leftovers.h"
#include "base/mutex.h"
#include "base/parallel.h"
#include "linking/link_writer.h"
#include "linking/scanner.h"
#include "linking/word_resolver.h"
#include "os/platform.h"
#include "pages/page_reader.h"
#include "pages/page_text.h"
#include "report/page_accounting.h"

namespace kestril {

namespace {

constexpr char kReadingPhase[] = "Reading files...";
constexpr char kParsingPhase[] = "Parsing files...";
constexpr char kWritingPhase[] = "Writing parsed files...";

std::string PagePath(const std::string& dir, const TFileItem& page) {
  std::string path = dir;
  return path.append(page.FileName).append(kPageExtension);
}

// Finds the class page of the page's base class, named by `name` (the
// page's AncestorNameText); a base without one is kept in `external_bases`,
// when given, for the other sets to be searched for it.
void FindAncestor(TFileItem& page, std::optional<std::string_view> name, const PageIndex& index,
                  unsigned thread, ExternalBases* external_bases) {
  if (!name) return;
  std::string upper = AsciiUpperCase(*name);
  page.Ancestor = index.FindClassPage(upper);
  if (!page.Ancestor && external_bases) {
    external_bases->Add(thread, page.TreeIndex, name->substr(name->rfind('.') + 1));
  }
}

// Workers parse pages and write each to a pending file that nobody sees yet,
// and put them in place strictly in tree order, one at a time, logging their
// "write" lines, so a failure leaves exactly the pages before it. A page whose
// target was not there when the run began is put in place by its worker at
// once, since that can be taken back: after a failure (or running out of
// memory), every page from the first one not committed on is withdrawn
// again. Every other page waits for its turn.
// Workers stay at most kWindow pages ahead, which bounds the files held open
// and waiting.
class ParseWritePhase {
 public:
  ParseWritePhase(PageTree& tree, const PageIndex& index, const LinkHeads& heads,
                  const PhaseSettings& settings)
      : tree_(tree),
        index_(index),
        heads_(heads),
        settings_(settings),
        count_(tree.TreeOrder.size()),
        written_files_(count_),
        unchanged_(count_),
        in_place_(WritesInPlace(*settings.config)),
        page_reports_(settings.report ? std::min(count_, kWindow) : 0),
        workers_(settings.config->threads),
        tie_sets_(settings.report ? std::make_unique<TieSets>() : nullptr) {
    if (in_place_) return;
    destination_ = settings.destination;
    if (!destination_) {
      listed_here_ = DestinationFiles::List(*settings.fs, settings.config->dest_dir);
      destination_ = &*listed_here_;
    }
  }

  Status Run() {
    if (settings_.progress) settings_.progress->StartPhase(kWritingPhase, count_);
    InOrderPipeline::Follow fold_report;
    if (settings_.report) fold_report = [this](size_t group) { FoldReportOf(group); };
    // Folding the pages into the report keeps about half a core busy: on a
    // core of its own, where the machine has one, no worker stops for it.
    unsigned threads = settings_.config->threads;
    auto follows = HasSpareCore(threads) ? InOrderPipeline::Follows::kOnAThreadOfTheirOwn
                                         : InOrderPipeline::Follows::kOnTheWorkers;
    Status status;
    try {
      status = InOrderPipeline((count_ + kGroup - 1) / kGroup, threads, kWindowGroups, follows)
                   .Run([this](size_t group, unsigned worker) { ProduceGroup(group, worker); },
                        [this](size_t group) { return CommitGroup(group); }, fold_report);
    } catch (...) {
      WithdrawFrom(committed_pages_);
      throw;
    }
    if (!status.ok()) WithdrawFrom(committed_pages_);
    KeepOrFree(settings_.leftovers, std::make_unique<std::vector<Worker>>(std::move(workers_)));
    KeepOrFree(settings_.leftovers, std::move(tie_sets_));
    if (settings_.progress) settings_.progress->StopPhase();
    return status;
  }

 private:
  static constexpr size_t kWindow = 256;
  // Pages a worker parses one after the other before it writes any of them.
  // Writing a file runs through enough of the kernel to push the name table
  // and the resolver's state out of the core's caches; parsed in a group,
  // pages find them warm.
  static constexpr size_t kGroup = 8;
  static constexpr size_t kWindowGroups = kWindow / kGroup;

  // What each worker keeps from group to group, made on first use.
  struct Worker {
    std::unique_ptr<WordResolver> resolver;
    std::unique_ptr<LinkWriter> links;
    std::optional<PageAccounting> accounting;  // with a report
    std::vector<std::string> result_texts;     // one ResultText buffer per page of a group
    std::vector<FileToWrite> targets;          // where each page of a group goes
  };

  std::pair<size_t, size_t> PagesOf(size_t group) const {
    return {group * kGroup, std::min(count_, (group + 1) * kGroup)};
  }

  void ProduceGroup(size_t group, unsigned worker_index) {
    CloseCommitted(group);
    Worker& worker = workers_[worker_index];
    if (!worker.resolver) {
      worker.resolver = std::make_unique<WordResolver>(
          index_, settings_.config->uncertain_links,
          ExternalLinking{settings_.external, settings_.external_bases});
      if (settings_.report) {
        worker.resolver->GatherTies(tie_sets_.get());
        worker.accounting.emplace(worker_index);
      }
      worker.links = std::make_unique<LinkWriter>(heads_);
      worker.result_texts.resize(kGroup);
      worker.targets.resize(kGroup);
    }
    auto [begin, end] = PagesOf(group);
    std::span<FileToWrite> targets(worker.targets.data(), end - begin);
    for (size_t i = begin; i < end; ++i) {
      Parse(i, worker, worker.result_texts[i - begin], targets[i - begin]);
    }
    // In place, the text read is what the target holds; elsewhere the
    // targets are compared, a group in one batch, unless none of them was
    // there when the run began (a fresh destination): a file put there
    // since is replaced as a whole like any other.
    std::array<bool, kGroup> was_there{};
    bool any_was_there = false;
    for (size_t i = begin; i < end && !in_place_; ++i) {
      was_there[i - begin] = InDestination(i);
      any_was_there = any_was_there || was_there[i - begin];
    }
    if (any_was_there) settings_.fs->FindUnchanged(targets);
    for (size_t i = begin; i < end; ++i) {
      unchanged_[i] = targets[i - begin].unchanged;
      if (unchanged_[i]) continue;
      WriteTemporary(i, targets[i - begin]);
      // Linking pages one at a time in order is the one thing every page
      // waits for, and adding a name to a large directory is most of its
      // cost: where nothing stood, the worker adds it now, beside the others.
      if (written_files_[i] && !in_place_ && !was_there[i - begin]) {
        written_files_[i]->PlaceIfVacant();
      }
    }
  }

  // Takes back the pages from `first` on that their workers put in place
  // ahead of their turn, so that a failure leaves exactly the pages before it.
  // Their files are all still held: only those a window before a committed
  // group are closed.
  void WithdrawFrom(size_t first) {
    for (size_t i = first; i < count_; ++i) {
      if (written_files_[i]) written_files_[i]->Withdraw();
    }
  }

  // Lets go of the pending files of the group a window before `group`,
  // committed by now (`group` is produced only once that one is). Closing
  // them here, on the workers, keeps the work of closing a file off the one
  // thread at a time that puts pages in place, which every page waits for
  // (a file placed ahead of its turn is closed already).
  void CloseCommitted(size_t group) {
    if (group < kWindowGroups) return;
    auto [begin, end] = PagesOf(group - kWindowGroups);
    for (size_t i = begin; i < end; ++i) written_files_[i].reset();
  }

  // Not in place: page i's target may have been there when the run began.
  bool InDestination(size_t i) const {
    std::string name(tree_.TreeOrder[i]->FileName);
    name += kPageExtension;
    return destination_->MayHold(std::move(name));
  }

  void Parse(size_t i, Worker& worker, std::string& result_text, FileToWrite& target) {
    TFileItem& page = *tree_.TreeOrder[i];
    std::string_view source = page.SourceText;
    result_text.clear();
    WordChecks checks{settings_.ignore, nullptr};
    if (settings_.report) {
      worker.accounting->BeginPage(&ReportOf(i));
      checks.accounting = &*worker.accounting;
    }
    ParsePage(page, source, index_, *worker.resolver, *worker.links, result_text, checks);
    page.SourceText = {};
    result_text += "\r\n";
    target.path = PagePath(settings_.config->dest_dir, page);
    target.contents = result_text;
    target.permissions = page.SourcePermissions;
    target.unchanged = in_place_ && page.SourceIsWritten &&
                       result_text.size() == source.size() + 2 && result_text.starts_with(source);
  }

  void WriteTemporary(size_t i, const FileToWrite& target) {
    Status written = settings_.fs->WriteTemporary(target.path, target.contents, target.permissions,
                                                  &written_files_[i]);
    if (!written.ok()) {
      written_files_[i].reset();
      MutexLock lock(&write_failures_mutex_);
      write_failures_.emplace(i, std::move(written));
    }
  }

  Status CommitGroup(size_t group) {
    auto [begin, end] = PagesOf(group);
    for (size_t i = begin; i < end; ++i) RETURN_IF_ERROR(Commit(i));
    return Status::Ok();
  }

  Status Commit(size_t i) {
    Status status;
    if (settings_.reporter->logging()) {
      status = settings_.reporter->Log(TraceLine(*tree_.TreeOrder[i], "write"));
    }
    if (!unchanged_[i]) {
      if (status.ok() && !written_files_[i]) status = WriteFailure(i);
      if (status.ok()) status = written_files_[i]->Commit();
    }
    if (settings_.progress) settings_.progress->Advance();
    if (status.ok()) committed_pages_ = i + 1;
    return status;
  }

  // Folds the reports of a committed group's pages into the run's report, in
  // tree order, whichever worker parsed them, beside the commits of the
  // groups after it: putting pages in place, which every page waits for, does
  // not wait for the report.
  void FoldReportOf(size_t group) {
    auto [begin, end] = PagesOf(group);
    for (size_t i = begin; i < end; ++i) {
      if (unchanged_[i]) settings_.report->CountUnchangedPage();
      PageReport& page_report = ReportOf(i);
      settings_.report->AddPage(*tree_.TreeOrder[i], index_, page_report);
      // Kept with its room for the page kWindow later.
      page_report.entries.clear();
      page_report = PageReport{std::move(page_report.entries)};
    }
  }

  // The report of page i, until it is folded in: workers stay less than
  // kWindow pages ahead of the folds, so page i + kWindow takes its place.
  PageReport& ReportOf(size_t i) { return page_reports_[i % kWindow]; }

  Status WriteFailure(size_t i) {
    MutexLock lock(&write_failures_mutex_);
    return write_failures_.at(i);
  }

  PageTree& tree_;
  const PageIndex& index_;
  const LinkHeads& heads_;
  const PhaseSettings& settings_;
  const size_t count_;
  // By TreeIndex, from written until closed: see CloseCommitted.
  std::vector<std::unique_ptr<PendingFile>> written_files_;
  std::vector<uint8_t> unchanged_;  // by TreeIndex: the target holds the page already
  const bool in_place_;             // each page is written over the file it was read from
  // Not in place: the files in the destination when the run began.
  const DestinationFiles* destination_ = nullptr;
  std::optional<DestinationFiles> listed_here_;  // when the settings had none
  std::vector<PageReport> page_reports_;         // with a report: see ReportOf
  size_t committed_pages_ = 0;                   // in tree order, all committed so far
  // The pages whose pending file could not be written (the others have
  // one until they are committed), few or none: a failure stops the run.
  Mutex write_failures_mutex_;
  std::map<size_t, Status> write_failures_ GUARDED_BY(write_failures_mutex_);
  std::vector<Worker> workers_;
  // With a report: the ties every worker's resolver meets, one copy each.
  std::unique_ptr<TieSets> tie_sets_;
};

}  // namespace

bool WritesInPlace(const RunConfig& config) {
  return config.source_dir == config.dest_dir && !kFileNamesIgnoreCase;
}

Status ReadPages(PageTree& tree, const PageIndex& index, PageFileReader& reader,
                 const PhaseSettings& settings) {
  RETURN_IF_ERROR(settings.reporter->Report(kReadingPhase));
  size_t count = tree.TreeOrder.size();
  reader.Limit(count);
  if (settings.progress) settings.progress->StartPhase(kReadingPhase, count, &reader.done());
  size_t first_failure = reader.Finish();
  if (settings.progress) settings.progress->StopPhase();
  ForEachIndex(first_failure, settings.config->threads, [&](size_t i, unsigned thread) {
    TFileItem& page = *tree.TreeOrder[i];
    page.SourceText = reader.text(i);
    page.SourcePermissions = reader.permissions(i);
    page.SourceIsWritten = reader.holds_page_text(i);
    FindAncestor(page, reader.ancestor_text(i), index, thread, settings.external_bases);
  });
  if (settings.external_bases) settings.external_bases->Finish();
  tree.Texts = reader.TakeTexts();
  for (size_t i = 0; i < first_failure && settings.reporter->logging(); ++i) {
    const TFileItem& page = *tree.TreeOrder[i];
    std::string message = "read";
    if (page.Ancestor) message.append(", ancestor=").append(page.Ancestor->Name);
    RETURN_IF_ERROR(settings.reporter->Log(TraceLine(page, message)));
  }
  return first_failure < count ? reader.failure() : Status::Ok();
}

Status ParseAndWritePages(PageTree& tree, const PageIndex& index, const LinkHeads& heads,
                          const PhaseSettings& settings) {
  RETURN_IF_ERROR(settings.reporter->Report(kParsingPhase));
  for (size_t i = 0; i < tree.TreeOrder.size() && settings.reporter->logging(); ++i) {
    RETURN_IF_ERROR(settings.reporter->Log(TraceLine(*tree.TreeOrder[i], "parse")));
  }
  RETURN_IF_ERROR(settings.reporter->Report(kWritingPhase));
  return ParseWritePhase(tree, index, heads, settings).Run();
}

}  // namespace kestril
