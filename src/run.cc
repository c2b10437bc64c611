#include "run.h"

#include <ctime>
#include <memory>
#include <new>
#include <optional>

#include "base/background.h"
#include "command_line.h"
#include "companion_files.h"
#include "destination_files.h"
#include "linking/external_sets.h"
#include "linking/ignore_list.h"
#include "linking/inventory.h"
#include "linking/link_writer.h"
#include "linking/page_inventory.h"
#include "one_line.h"
#include "os/dry_run_file_system.h"
#include "os/platform.h"
#include "output_path.h"
#include "page_phases.h"
#include "pages/item_list_order.h"
#include "pages/page_index.h"
#include "pages/page_names.h"
#include "pages/page_reader.h"
#include "pages/page_tree.h"
#include "report/report_baseline.h"
#include "report/report_file.h"
#include "reporter.h"

namespace kestril {

namespace {

constexpr char kBanner[] = "KESTRIL for SORWEN 0.8 version 2.0 by the KESTRIL authors";
constexpr char kDebugLogName[] = "debug.log";

Status ReportLines(Reporter& reporter, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) RETURN_IF_ERROR(reporter.Report(line));
  return Status::Ok();
}

Status LogLines(Reporter& reporter, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) RETURN_IF_ERROR(reporter.Log(line));
  return Status::Ok();
}

Status ReportSettings(Reporter& reporter, const RunConfig& config) {
  std::vector<std::string> lines = {
      "", "Using directories:", "  From: " + config.source_dir, "  To: " + config.dest_dir,
      "", "Using options:"};
  for (std::string& line : SwitchesOnLines(config)) lines.push_back(std::move(line));
  lines.emplace_back();
  return ReportLines(reporter, lines);
}

// Checks that both directories exist; a missing one is reported on the
// console and ends the run.
Status CheckDirectories(const RunConfig& config, FileSystem& fs, Reporter& reporter) {
  auto check = [&](const std::string& dir, const char* message) {
    if (fs.IsDirectory(dir)) return Status::Ok();
    RETURN_IF_ERROR(reporter.Console(""));
    RETURN_IF_ERROR(reporter.Console(message));
    RETURN_IF_ERROR(reporter.Console(dir));
    return Status::InvalidDirectory();
  };
  RETURN_IF_ERROR(check(config.source_dir, "Source directory not exists:"));
  return check(config.dest_dir, "Destination directory not exists:");
}

// What the long options ask of a run besides linking.
struct RunExtras {
  IgnoreList ignore;
  ReportBaseline baseline;
  std::unique_ptr<AmbiguityReport> report;  // with a report, a baseline or the gate
  std::string inventory;  // the file --inventory writes, once the pages are linked
  ExternalSets external;  // the other sets --external names
};

// The inputs of the run and its named outputs, as the output path rule
// sees them; `except` is left out (the output being checked).
RunFiles FilesOfTheRun(const RunConfig& config, const std::optional<std::string>* except) {
  RunFiles files{config.source_dir,
                 config.dest_dir,
                 config.source_dir != config.dest_dir && config.copy_other_files,
                 {}};
  for (const std::string& ignore : config.ignore) {
    files.others.push_back({"the ignore list", ignore});
  }
  for (const std::string& external : config.external) {
    files.others.push_back(
        {"the inventory of another set", SplitExternalSetArgument(external).inventory});
  }
  if (except != &config.report && config.report) {
    files.others.push_back({"the report", *config.report});
  }
  if (except != &config.debug_log_file && config.debug_log_file) {
    files.others.push_back({"the debug log", *config.debug_log_file});
  }
  if (except != &config.inventory && config.inventory) {
    files.others.push_back({"the inventory", *config.inventory});
  }
  return files;
}

// Reads the inventories of the other sets, in the order of preference given.
Status ReadExternalSets(const RunConfig& config, FileSystem& fs, ExternalSets& sets) {
  for (const std::string& external : config.external) {
    ExternalSetArgument set = SplitExternalSetArgument(external);
    if (set.inventory.empty()) {
      return Status::UsageError("option '--external' needs an inventory: '--external=" + external +
                                "'");
    }
    RETURN_IF_ERROR(sets.Add(fs, set.inventory, set.location));
  }
  return Status::Ok();
}

// Reads the ignore lists and the other sets' inventories and checks the
// files the user named for writing, before anything is written.
Status PrepareExtras(const RunConfig& config, FileSystem& fs, RunExtras& extras) {
  for (const std::string& ignore : config.ignore) {
    RETURN_IF_ERROR(ReadIgnoreList(fs, ignore, &extras.ignore));
  }
  RETURN_IF_ERROR(ReadExternalSets(config, fs, extras.external));
  if (config.debug_log_file) {
    RETURN_IF_ERROR(
        CheckOutputPath(fs, *config.debug_log_file, FilesOfTheRun(config, &config.debug_log_file)));
  }
  if (config.inventory) {
    RETURN_IF_ERROR(
        CheckOutputPath(fs, *config.inventory, FilesOfTheRun(config, &config.inventory)));
  }
  if (config.report) {
    RETURN_IF_ERROR(CheckOutputPath(fs, *config.report, FilesOfTheRun(config, &config.report)));
    RETURN_IF_ERROR(CheckReportPath(fs, *config.report));
  }
  if (config.baseline) {
    RETURN_IF_ERROR(ReportBaseline::Read(fs, *config.baseline, &extras.baseline));
  }
  if (config.report || config.baseline || config.fail_on_ambiguous) {
    extras.report = std::make_unique<AmbiguityReport>(config.source_dir, config.dest_dir,
                                                      config.uncertain_links);
    if (config.baseline) extras.report->UseBaseline(&extras.baseline);
    if (!config.external.empty()) extras.report->UseExternalSets(&extras.external);
    extras.report->ListPagesUpTo(PagesShownPerEntry(config.report));
  }
  return Status::Ok();
}

// Opens the debug log: the one the user named, where a link standing there
// is replaced by the log and never written through, or debug.log beside the
// executable.
Status OpenDebugLog(const RunConfig& config, const RunEnvironment& env, Reporter& reporter) {
  std::string header = DebugLogHeader(std::time(nullptr));
  if (!config.debug_log_file) {
    return reporter.OpenDebugLog(*env.fs, env.program_dir + kDebugLogName, header);
  }
  RETURN_IF_ERROR(env.fs->ReplaceFile(*config.debug_log_file, ""));
  return reporter.OpenDebugLog(*env.fs, *config.debug_log_file, header);
}

class PageRun {
 public:
  PageRun(const RunConfig& config, RunExtras& extras, const RunEnvironment& env, Reporter& reporter)
      : config_(config), extras_(extras), env_(env), reporter_(reporter) {
    // A dry run reads as usual and writes nothing but the report and the debug log.
    if (config_.dry_run) dry_run_fs_ = std::make_unique<DryRunFileSystem>(*env_.fs);
  }

  // Everything from the file list to the time report.
  Status Run() {
    auto start = std::chrono::steady_clock::now();
    // Listing a destination of many files takes as long as listing the
    // source: both are done at once where there are threads.
    std::optional<Background<DestinationFiles>> destination;
    if (!WritesInPlace(config_)) {
      destination.emplace(config_.threads,
                          [this] { return DestinationFiles::List(pages_fs(), config_.dest_dir); });
    }
    destination_ = destination ? &*destination : nullptr;
    RETURN_IF_ERROR(reporter_.Report("Reading files list..."));
    std::vector<DirEntry> entries;
    RETURN_IF_ERROR(env_.fs->ListDirectory(config_.source_dir, &entries));
    std::vector<size_t> sources;
    auto files =
        std::make_shared<const FileList>(ListPageFiles(entries, &sources, config_.threads));
    // The other files are those the directory held when the run began.
    std::vector<std::string> unlisted = UnlistedFileNames(entries, sources);
    std::vector<DirEntry>().swap(entries);
    if (files->empty()) {
      RETURN_IF_ERROR(reporter_.Report("No project files found in specified directory."));
      RETURN_IF_ERROR(WriteReportIfAsked());
      return WriteInventoryIfAsked();
    }

    size_t page_count = 0;
    RETURN_IF_ERROR(ProcessPages(files, &page_count));
    RETURN_IF_ERROR(WriteCompanionFiles(OtherFileNames(std::move(unlisted), *files, page_count)));
    RETURN_IF_ERROR(WriteReportIfAsked());
    RETURN_IF_ERROR(WriteInventoryIfAsked());

    auto elapsed =
        std::chrono::round<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    RETURN_IF_ERROR(reporter_.Report(""));
    RETURN_IF_ERROR(reporter_.Report("Finished in " + FormatElapsed(elapsed) + "s"));
    return config_.fail_on_ambiguous ? AmbiguityGate(*extras_.report) : Status::Ok();
  }

 private:
  Status ProcessPages(const std::shared_ptr<const FileList>& files, size_t* page_count) {
    // Reading begins at once and goes on while the tree and index are built.
    auto reader =
        std::make_unique<PageFileReader>(*env_.fs, config_.source_dir, *files, config_.threads);
    RETURN_IF_ERROR(reporter_.Report("Creating objects..."));
    std::vector<std::string> trace;
    std::vector<std::string>* trace_or_null = reporter_.logging() ? &trace : nullptr;
    PageTree tree = BuildPageTree(files, trace_or_null);
    reader->Limit(tree.TreeOrder.size());  // entries after the root's tree are no pages
    RETURN_IF_ERROR(LogLines(reporter_, trace));
    *page_count = tree.TreeOrder.size();
    SortItemList(tree.ItemList);
    {
      // What only linking needs is built while the pages are read, when
      // there is a thread for it.
      PageIndex index(tree, PageIndex::Completion::kLater);
      const ExternalSets* external = config_.external.empty() ? nullptr : &extras_.external;
      Background<LinkHeads> heads(config_.threads, [&] {  // while the pages are read
        index.CompleteForLinking();
        return LinkHeads(index, external);
      });
      PhaseSettings settings{&pages_fs(), &reporter_, &config_, env_.progress};
      settings.leftovers = env_.leftovers;
      if (!config_.ignore.empty()) settings.ignore = &extras_.ignore;
      settings.report = extras_.report.get();
      ExternalBases external_bases(config_.threads);
      if (external) {
        settings.external = external;
        settings.external_bases = &external_bases;
      }
      Status status = ReadPages(tree, index, *reader, settings);
      reader.reset();  // the pages hold their texts now
      const LinkHeads& link_heads = heads.Wait();
      RETURN_IF_ERROR(status);
      if (destination_) settings.destination = &destination_->Wait();
      RETURN_IF_ERROR(ParseAndWritePages(tree, index, link_heads, settings));
      if (config_.inventory) {
        std::string project = InventoryProject(config_.source_dir, tree.RootItem->Name);
        extras_.inventory = PageInventory(tree, index, project);
      }
    }
    RETURN_IF_ERROR(reporter_.Report("Destroying objects..."));
    trace.clear();
    FreePageTree(tree, trace_or_null);
    return LogLines(reporter_, trace);
  }

  Status WriteCompanionFiles(const std::vector<std::string>& other_files) {
    const std::string& source = config_.source_dir;
    const std::string& dest = config_.dest_dir;
    if (source != dest && config_.copy_other_files) {
      RETURN_IF_ERROR(reporter_.Report("Copying other files..."));
      uint64_t unchanged = CopyOtherFiles(pages_fs(), source, dest, other_files, config_.threads);
      if (extras_.report) extras_.report->CountUnchangedFiles(unchanged);
    }
    if (config_.create_style_sheet) {
      RETURN_IF_ERROR(reporter_.Report("Creating default css..."));
      bool unchanged = false;
      RETURN_IF_ERROR(WriteDefaultStyleSheet(pages_fs(), dest, &unchanged));
      if (extras_.report) extras_.report->CountUnchangedFiles(unchanged);
    }
    return Status::Ok();
  }

  Status WriteReportIfAsked() {
    if (!config_.report) return Status::Ok();
    reporter_.SetActivity("writing the report");
    return WriteReport(*env_.fs, *config_.report, *extras_.report, config_.threads);
  }

  // The inventory, written like the report: also by a dry run, and with no
  // entry when no page was found.
  Status WriteInventoryIfAsked() {
    if (!config_.inventory) return Status::Ok();
    reporter_.SetActivity("writing the inventory");
    if (extras_.inventory.empty()) {
      extras_.inventory = InventoryWriter().Finish(InventoryProject(config_.source_dir, ""), "");
    }
    return env_.fs->ReplaceFile(*config_.inventory, extras_.inventory);
  }

  // Where pages, copies and the style sheet go.
  FileSystem& pages_fs() { return dry_run_fs_ ? *dry_run_fs_ : *env_.fs; }

  const RunConfig& config_;
  RunExtras& extras_;
  const RunEnvironment& env_;
  Reporter& reporter_;
  std::unique_ptr<FileSystem> dry_run_fs_;
  // Not in place: the destination's files, listed while the source is read.
  Background<DestinationFiles>* destination_ = nullptr;
};

}  // namespace

std::string FormatElapsed(std::chrono::milliseconds elapsed) {
  long long total = elapsed.count();
  std::string millis = std::to_string(total % 1000);
  return std::to_string(total / 1000) + "." + std::string(3 - millis.size(), '0') + millis;
}

std::string DebugLogHeader(std::time_t when) {
  return "KESTRIL v2.0 debug log created at " + LocalDateAndTime(when);
}

namespace {

Status RunWith(const std::vector<std::string>& arguments, const RunEnvironment& env,
               Reporter& reporter) {
  RETURN_IF_ERROR(reporter.Console(kBanner));
  RunConfig config;
  config.threads = env.threads;
  Status usage = ReadCommandLine(arguments, &config);
  if (usage.ok() && config.version && !config.help) return Status::Ok();
  if (!usage.ok() || config.help || config.source_dir.empty()) {
    for (const std::string& line : UsageLines(config)) RETURN_IF_ERROR(reporter.Console(line));
    return usage;
  }
  RETURN_IF_ERROR(CheckDirectories(config, *env.fs, reporter));
  RunExtras extras;
  RETURN_IF_ERROR(PrepareExtras(config, *env.fs, extras));
  if (config.debug_log) RETURN_IF_ERROR(OpenDebugLog(config, env, reporter));
  Status status = ReportSettings(reporter, config);
  if (status.ok()) status = PageRun(config, extras, env, reporter).Run();
  KeepOrFree(env.leftovers, std::move(extras.report));
  Status closed = reporter.CloseDebugLog();  // after a failure, keeps the lines up to it
  return status.ok() ? closed : status;
}

// "out of memory", and what the run was doing: "Parsing files..." becomes
// "while parsing files".
Status OutOfMemory(std::string_view activity) {
  while (!activity.empty() && activity.back() == '.') activity.remove_suffix(1);
  if (activity.empty()) return Status::IoError("out of memory");
  std::string doing(activity);
  if (doing[0] >= 'A' && doing[0] <= 'Z') doing[0] = static_cast<char>(doing[0] - 'A' + 'a');
  return Status::IoError("out of memory while " + doing);
}

}  // namespace

Status Run(const std::vector<std::string>& arguments, const RunEnvironment& env) {
  Reporter reporter(*env.console, env.progress);
  try {
    return RunWith(arguments, env, reporter);
  } catch (const std::bad_alloc&) {
    // Whatever was being written is dropped unfinished: every page stands
    // whole, as it was or as linked.
    Status status = OutOfMemory(reporter.activity());
    (void)reporter.CloseDebugLog();
    return status;
  }
}

ExitStatus ExitStatusOf(const Status& status, std::ostream& errors) {
  if (status.ok()) return kExitSuccess;
  if (status.code() != Status::Code::kInvalidDirectory) {
    errors << "kestril: " << OneLine(status.message()) << '\n';
  }
  if (status.code() == Status::Code::kAmbiguous) return kExitAmbiguous;
  return status.code() == Status::Code::kUsageError ? kExitUsageError : kExitFailure;
}

}  // namespace kestril
