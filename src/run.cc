#include "run.h"

#include <ctime>
#include <memory>
#include <thread>

#include "companion_files.h"
#include "dry_run_file_system.h"
#include "ignore_list.h"
#include "item_list_order.h"
#include "long_options.h"
#include "options.h"
#include "page_index.h"
#include "page_names.h"
#include "page_phases.h"
#include "page_reader.h"
#include "page_tree.h"
#include "platform.h"
#include "report_file.h"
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

Status ReportSettings(Reporter& reporter, const CommandLine& command_line) {
  std::vector<std::string> lines = {"",
                                    "Using directories:",
                                    "  From: " + command_line.SourceDir,
                                    "  To: " + command_line.DestDir,
                                    "",
                                    "Using options:"};
  for (const OptionRecord& row : command_line.Options) {
    if (row.Enabled) lines.push_back(std::string("  +") + row.Letter + " " + row.Description);
  }
  lines.emplace_back();
  return ReportLines(reporter, lines);
}

// Normalises both directories and checks that they exist; a missing one is
// reported on the console and ends the run.
Status CheckDirectories(CommandLine& command_line, FileSystem& fs, Reporter& reporter) {
  command_line.SourceDir = WithTrailingSeparator(command_line.SourceDir);
  command_line.DestDir = WithTrailingSeparator(command_line.DestDir);
  auto check = [&](const std::string& dir, const char* message) {
    if (fs.IsDirectory(dir)) return Status::Ok();
    RETURN_IF_ERROR(reporter.Console(""));
    RETURN_IF_ERROR(reporter.Console(message));
    RETURN_IF_ERROR(reporter.Console(dir));
    return Status::InvalidDirectory();
  };
  RETURN_IF_ERROR(check(command_line.SourceDir, "Source directory not exists:"));
  return check(command_line.DestDir, "Destination directory not exists:");
}

// What the long options ask of a run besides linking.
struct RunExtras {
  LongOptions options;
  IgnoreList ignore;
  AmbiguityReport report;
};

// Reads the ignore list and checks the report path, before anything is written.
Status PrepareExtras(const CommandLine& command_line, FileSystem& fs, RunExtras& extras) {
  if (extras.options.ignore) {
    RETURN_IF_ERROR(ReadIgnoreList(fs, *extras.options.ignore, &extras.ignore));
  }
  if (extras.options.report) {
    RETURN_IF_ERROR(CheckReportPath(fs, *extras.options.report));
    extras.report.source_dir = command_line.SourceDir;
    extras.report.dest_dir = command_line.DestDir;
    extras.report.uncertain_links = command_line.Options[kUncertainLinks].Enabled;
  }
  return Status::Ok();
}

class PageRun {
 public:
  PageRun(const CommandLine& command_line, RunExtras& extras, const RunEnvironment& env,
          Reporter& reporter)
      : command_line_(command_line), extras_(extras), env_(env), reporter_(reporter) {
    // A dry run reads as usual and writes nothing but the report and the debug log.
    if (extras_.options.dry_run) dry_run_fs_ = std::make_unique<DryRunFileSystem>(*env_.fs);
  }

  // Everything from the file list to the time report.
  Status Run() {
    auto start = std::chrono::steady_clock::now();
    RETURN_IF_ERROR(reporter_.Report("Reading files list..."));
    std::vector<DirEntry> entries;
    RETURN_IF_ERROR(env_.fs->ListDirectory(command_line_.SourceDir, &entries));
    std::vector<size_t> sources;
    auto files = std::make_shared<const FileList>(ListPageFiles(entries, &sources));
    // The other files are those the directory held when the run began.
    std::vector<std::string> unlisted = UnlistedFileNames(entries, sources);
    std::vector<DirEntry>().swap(entries);
    if (files->empty()) {
      RETURN_IF_ERROR(reporter_.Report("No project files found in specified directory."));
      return WriteReportIfAsked();
    }

    size_t page_count = 0;
    RETURN_IF_ERROR(ProcessPages(files, &page_count));
    RETURN_IF_ERROR(WriteCompanionFiles(OtherFileNames(std::move(unlisted), *files, page_count)));
    RETURN_IF_ERROR(WriteReportIfAsked());

    auto elapsed =
        std::chrono::round<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    RETURN_IF_ERROR(reporter_.Report(""));
    return reporter_.Report("Finished in " + FormatElapsed(elapsed) + "s");
  }

 private:
  Status ProcessPages(const std::shared_ptr<const FileList>& files, size_t* page_count) {
    // Reading begins at once and goes on while the tree and index are built.
    auto reader =
        std::make_unique<PageFileReader>(*env_.fs, command_line_.SourceDir, *files, env_.threads);
    RETURN_IF_ERROR(reporter_.Report("Creating objects..."));
    std::vector<std::string> trace;
    std::vector<std::string>* trace_or_null = reporter_.logging() ? &trace : nullptr;
    PageTree tree = BuildPageTree(files, trace_or_null);
    reader->Limit(tree.TreeOrder.size());  // entries after the root's tree are no pages
    RETURN_IF_ERROR(LogLines(reporter_, trace));
    *page_count = tree.TreeOrder.size();
    SortItemList(tree.ItemList);
    {
      // What only linking needs is built while the pages are read.
      PageIndex index(tree, PageIndex::Completion::kLater);
      std::thread completion([&index] { index.CompleteForLinking(); });
      PhaseSettings settings{&pages_fs(),
                             &reporter_,
                             command_line_.SourceDir,
                             command_line_.DestDir,
                             command_line_.Options[kUncertainLinks].Enabled,
                             env_.threads,
                             env_.progress};
      if (extras_.options.ignore) settings.ignore = &extras_.ignore;
      std::vector<PageReport> page_reports;
      if (extras_.options.report) {
        page_reports.resize(tree.TreeOrder.size());
        settings.page_reports = &page_reports;
      }
      Status status = reporter_.Report("Reading files...");
      if (status.ok()) status = ReadPages(tree, index, *reader, settings);
      reader.reset();  // the pages hold their texts now
      completion.join();
      RETURN_IF_ERROR(status);
      RETURN_IF_ERROR(reporter_.Report("Parsing files..."));
      RETURN_IF_ERROR(ParseAndWritePages(tree, index, settings));
      if (extras_.options.report) GatherPageReports(tree, index, page_reports, &extras_.report);
    }
    RETURN_IF_ERROR(reporter_.Report("Destroying objects..."));
    trace.clear();
    FreePageTree(tree, trace_or_null);
    return LogLines(reporter_, trace);
  }

  Status WriteCompanionFiles(const std::vector<std::string>& other_files) {
    const std::string& source = command_line_.SourceDir;
    const std::string& dest = command_line_.DestDir;
    if (source != dest && command_line_.Options[kCopyOtherFiles].Enabled) {
      RETURN_IF_ERROR(reporter_.Report("Copying other files..."));
      CopyOtherFiles(pages_fs(), source, dest, other_files, env_.threads);
    }
    if (command_line_.Options[kCreateStyleSheet].Enabled) {
      RETURN_IF_ERROR(reporter_.Report("Creating default css..."));
      RETURN_IF_ERROR(WriteDefaultStyleSheet(pages_fs(), dest));
    }
    return Status::Ok();
  }

  Status WriteReportIfAsked() {
    if (!extras_.options.report) return Status::Ok();
    return WriteReport(*env_.fs, *extras_.options.report, extras_.report);
  }

  // Where pages, copies and the style sheet go.
  FileSystem& pages_fs() { return dry_run_fs_ ? *dry_run_fs_ : *env_.fs; }

  const CommandLine& command_line_;
  RunExtras& extras_;
  const RunEnvironment& env_;
  Reporter& reporter_;
  std::unique_ptr<FileSystem> dry_run_fs_;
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

Status Run(const std::vector<std::string>& arguments, const RunEnvironment& env) {
  Reporter reporter(*env.console, env.progress);
  RETURN_IF_ERROR(reporter.Console(kBanner));
  RunExtras extras;
  Status usage = ReadLongOptions(arguments, &extras.options);
  CommandLine command_line = ReadCommandLine(arguments);
  if (!usage.ok() || command_line.SourceDir.empty()) {
    for (const std::string& line : UsageLines(command_line.Options)) {
      RETURN_IF_ERROR(reporter.Console(line));
    }
    for (const std::string& line : LongOptionUsageLines()) {
      RETURN_IF_ERROR(reporter.Console(line));
    }
    return usage;
  }
  RETURN_IF_ERROR(CheckDirectories(command_line, *env.fs, reporter));
  RETURN_IF_ERROR(PrepareExtras(command_line, *env.fs, extras));
  if (command_line.Options[kDebugLog].Enabled) {
    RETURN_IF_ERROR(reporter.OpenDebugLog(*env.fs, env.program_dir + kDebugLogName,
                                          DebugLogHeader(std::time(nullptr))));
  }
  Status status = ReportSettings(reporter, command_line);
  if (status.ok()) status = PageRun(command_line, extras, env, reporter).Run();
  Status closed = reporter.CloseDebugLog();  // after a failure, keeps the lines up to it
  return status.ok() ? closed : status;
}

ExitStatus ExitStatusOf(const Status& status, std::ostream& errors) {
  if (status.ok()) return kExitSuccess;
  if (status.code() != Status::Code::kInvalidDirectory) {
    errors << "kestril: " << status.message() << '\n';
  }
  return status.code() == Status::Code::kUsageError ? kExitUsageError : kExitFailure;
}

}  // namespace kestril
