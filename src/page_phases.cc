#include "page_phases.h"

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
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

// One page on its way from a worker to its commit.
struct WrittenPage {
  std::atomic<bool> ready{false};
  Status status;
  std::string temp_path;
};

// Workers parse pages and write them to temporary files in any order; the
// pages are committed (renamed over their targets, and their "write" lines
// logged) strictly in tree order by whichever worker finds the next one ready.
class ParseWritePipeline {
 public:
  ParseWritePipeline(PageTree& tree, const PageIndex& index, const PhaseSettings& settings)
      : tree_(tree),
        index_(index),
        settings_(settings),
        pages_(tree.TreeOrder.size()),
        workers_(settings.threads) {}

  Status Run() {
    if (settings_.progress)
      settings_.progress->StartPhase("Writing parsed files...", pages_.size());
    ForEachIndex(pages_.size(), settings_.threads,
                 [this](size_t i, unsigned worker) { WritePage(i, worker); });
    if (settings_.progress) settings_.progress->StopPhase();
    if (!failure_.ok()) {
      for (WrittenPage& slot : pages_) {
        if (!slot.temp_path.empty()) settings_.fs->RemoveTemporary(slot.temp_path);
      }
    }
    return failure_;
  }

 private:
  struct Worker {
    std::unique_ptr<WordResolver> resolver;
    std::string buffer;
  };

  void WritePage(size_t i, unsigned worker_index) {
    if (stopped_.load()) return;  // an earlier page failed: nothing after it is written
    Worker& worker = workers_[worker_index];
    if (!worker.resolver) {
      worker.resolver = std::make_unique<WordResolver>(index_, settings_.uncertain_links);
    }
    TFileItem& page = *tree_.TreeOrder[i];
    worker.buffer.clear();
    ParsePage(page, page.SourceText, index_, *worker.resolver, worker.buffer);
    std::string().swap(page.SourceText);
    worker.buffer += "\r\n";
    WrittenPage& slot = pages_[i];
    slot.status = settings_.fs->WriteTemporary(PagePath(settings_.dest_dir, page), worker.buffer,
                                               page.SourcePermissions, &slot.temp_path);
    slot.ready.store(true);
    CommitReadyPages();
  }

  void CommitReadyPages() {
    std::lock_guard<std::mutex> lock(commit_mutex_);
    for (; next_commit_ < pages_.size() && pages_[next_commit_].ready.load(); ++next_commit_) {
      if (stopped_.load()) return;
      WrittenPage& slot = pages_[next_commit_];
      const TFileItem& page = *tree_.TreeOrder[next_commit_];
      Status status = settings_.reporter->Log(TraceLine(page, "write"));
      if (status.ok()) status = slot.status;
      if (status.ok()) {
        status = settings_.fs->CommitTemporary(slot.temp_path, PagePath(settings_.dest_dir, page));
      }
      if (!status.ok()) {
        failure_ = status;
        stopped_.store(true);
        return;
      }
      slot.temp_path.clear();
      if (settings_.progress) settings_.progress->Advance();
    }
  }

  PageTree& tree_;
  const PageIndex& index_;
  const PhaseSettings& settings_;
  std::vector<WrittenPage> pages_;  // by TreeIndex
  std::vector<Worker> workers_;
  std::mutex commit_mutex_;
  size_t next_commit_ = 0;  // guarded by commit_mutex_
  Status failure_;          // guarded by commit_mutex_
  std::atomic<bool> stopped_{false};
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
