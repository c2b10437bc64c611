#include "page_phases.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "page_text.h"
#include "parallel.h"
#include "scanner.h"
#include "word_resolver.h"

namespace kestril {

namespace {

std::string PagePath(const std::string& dir, const TFileItem& page) {
  return dir + page.FileName + std::string(kPageExtension);
}

void FindAncestor(TFileItem& page, const PageIndex& index) {
  std::optional<std::string_view> name = AncestorNameText(page.SourceText);
  if (name) page.Ancestor = index.FindClassPage(AsciiUpperCase(*name));
}

// Workers parse pages, in tree order but any number at a time, into buffers;
// one writer writes them strictly in tree order, each to a temporary file
// renamed over its target, and logs their "write" lines. Directory
// operations are serialised by the file system anyway, so a single writer
// loses nothing and the workers never wait on the directory. Workers stay at
// most kWindow pages ahead of the writer, which bounds the memory of pages
// parsed but not yet written.
class ParseWritePipeline {
 public:
  ParseWritePipeline(PageTree& tree, const PageIndex& index, const PhaseSettings& settings)
      : tree_(tree), index_(index), settings_(settings), parsed_(tree.TreeOrder.size()) {}

  Status Run() {
    if (settings_.progress)
      settings_.progress->StartPhase("Writing parsed files...", parsed_.size());
    std::vector<std::unique_ptr<WordResolver>> resolvers(settings_.threads);
    std::thread workers([&] {
      ForEachIndex(parsed_.size(), settings_.threads, [&](size_t i, unsigned worker) {
        if (!resolvers[worker]) {
          resolvers[worker] = std::make_unique<WordResolver>(index_, settings_.uncertain_links);
        }
        ParsePageWhenDue(i, *resolvers[worker]);
      });
    });
    Status status = WriteInOrder();
    workers.join();
    if (settings_.progress) settings_.progress->StopPhase();
    return status;
  }

 private:
  static constexpr size_t kWindow = 256;

  void ParsePageWhenDue(size_t i, WordResolver& resolver) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      written_changed_.wait(lock, [&] { return stopped_ || i < written_ + kWindow; });
      if (stopped_) return;  // an earlier page failed: nothing after it is written
    }
    TFileItem& page = *tree_.TreeOrder[i];
    std::string& out = page.ResultText;
    out.reserve(page.SourceText.size() + page.SourceText.size() / 2 + 2);
    ParsePage(page, page.SourceText, index_, resolver, out);
    std::string().swap(page.SourceText);
    out += "\r\n";
    {
      std::lock_guard<std::mutex> lock(mutex_);
      parsed_[i] = true;
    }
    parsed_changed_.notify_one();
  }

  Status WriteInOrder() {
    Status status;
    for (size_t i = 0; i < parsed_.size() && status.ok(); ++i) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        parsed_changed_.wait(lock, [&] { return parsed_[i]; });
      }
      TFileItem& page = *tree_.TreeOrder[i];
      status = settings_.reporter->Log(TraceLine(page, "write"));
      if (status.ok()) {
        status = settings_.fs->ReplaceFile(PagePath(settings_.dest_dir, page), page.ResultText,
                                           page.SourcePermissions);
      }
      std::string().swap(page.ResultText);
      if (settings_.progress) settings_.progress->Advance();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        written_ = i + 1;
        stopped_ = !status.ok();
      }
      written_changed_.notify_all();
    }
    return status;
  }

  PageTree& tree_;
  const PageIndex& index_;
  const PhaseSettings& settings_;
  std::mutex mutex_;
  std::condition_variable parsed_changed_;
  std::condition_variable written_changed_;
  std::vector<bool> parsed_;  // by TreeIndex; guarded by mutex_
  size_t written_ = 0;        // pages written so far; guarded by mutex_
  bool stopped_ = false;      // guarded by mutex_
};

}  // namespace

Status ReadPages(PageTree& tree, const PageIndex& index, const PhaseSettings& settings) {
  std::vector<Status> results(tree.TreeOrder.size());
  std::atomic<size_t> first_failure{std::numeric_limits<size_t>::max()};
  if (settings.progress) settings.progress->StartPhase("Reading files...", tree.TreeOrder.size());
  ForEachIndex(tree.TreeOrder.size(), settings.threads, [&](size_t i, unsigned) {
    if (i > first_failure.load()) return;  // a single thread would have stopped before it
    TFileItem& page = *tree.TreeOrder[i];
    results[i] = settings.fs->ReadFile(PagePath(settings.source_dir, page), &page.SourceText,
                                       &page.SourcePermissions);
    if (!results[i].ok()) {
      size_t seen = first_failure.load();
      while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
      }
      return;
    }
    ConvertToPageText(page.SourceText);
    FindAncestor(page, index);
    if (settings.progress) settings.progress->Advance();
  });
  if (settings.progress) settings.progress->StopPhase();
  for (size_t i = 0; i < tree.TreeOrder.size(); ++i) {
    if (!results[i].ok()) return results[i];
    const TFileItem& page = *tree.TreeOrder[i];
    std::string message = page.Ancestor ? "read, ancestor=" + page.Ancestor->Name : "read";
    Status status = settings.reporter->Log(TraceLine(page, message));
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Status ParseAndWritePages(PageTree& tree, const PageIndex& index, const PhaseSettings& settings) {
  for (const TFileItem* page : tree.TreeOrder) {
    Status status = settings.reporter->Log(TraceLine(*page, "parse"));
    if (!status.ok()) return status;
  }
  Status status = settings.reporter->Report("Writing parsed files...");
  if (!status.ok()) return status;
  return ParseWritePipeline(tree, index, settings).Run();
}

}  // namespace kestril
