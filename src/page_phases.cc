#include "page_phases.h"

#include <atomic>
#include <limits>
#include <memory>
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

// The outcome of one page's parse and write, handed from a worker to the
// thread that commits pages in order.
struct WrittenPage {
  enum State : int { kPending, kReady, kSkipped };
  std::atomic<int> state{kPending};
  Status status;
  std::string temp_path;
};

class ParseWritePipeline {
 public:
  ParseWritePipeline(PageTree& tree, const PageIndex& index, const PhaseSettings& settings)
      : tree_(tree),
        index_(index),
        settings_(settings),
        pages_(tree.TreeOrder.size()),
        workers_(settings.threads) {}

  Status Run() {
    std::thread workers([this] {
      ForEachIndex(pages_.size(), settings_.threads,
                   [this](size_t i, unsigned worker) { WritePage(i, worker); });
    });
    Status status = CommitInOrder();
    workers.join();
    if (!status.ok()) RemoveUncommitted();
    return status;
  }

 private:
  struct Worker {
    std::unique_ptr<WordResolver> resolver;
    std::string buffer;
  };

  void WritePage(size_t i, unsigned worker_index) {
    WrittenPage& slot = pages_[i];
    if (i > stop_after_.load()) {
      Publish(slot, WrittenPage::kSkipped);
      return;
    }
    Worker& worker = WorkerState(worker_index);
    TFileItem& page = *tree_.TreeOrder[i];
    worker.buffer.clear();
    ParsePage(page, page.SourceText, index_, *worker.resolver, worker.buffer);
    std::string().swap(page.SourceText);
    worker.buffer += "\r\n";
    slot.status = settings_.fs->WriteTemporary(PagePath(settings_.dest_dir, page), worker.buffer,
                                               &slot.temp_path);
    Publish(slot, WrittenPage::kReady);
  }

  Worker& WorkerState(unsigned worker_index) {
    Worker& worker = workers_[worker_index];
    if (!worker.resolver) {
      worker.resolver = std::make_unique<WordResolver>(index_, settings_.uncertain_links);
    }
    return worker;
  }

  static void Publish(WrittenPage& slot, int state) {
    slot.state.store(state);
    slot.state.notify_all();
  }

  Status CommitInOrder() {
    for (size_t i = 0; i < pages_.size(); ++i) {
      WrittenPage& slot = pages_[i];
      slot.state.wait(WrittenPage::kPending);
      const TFileItem& page = *tree_.TreeOrder[i];
      Status status = settings_.reporter->Log(TraceLine(page, "write"));
      if (status.ok()) status = slot.status;
      if (status.ok()) {
        status = settings_.fs->CommitTemporary(slot.temp_path, PagePath(settings_.dest_dir, page));
      }
      if (!status.ok()) {
        stop_after_.store(i);
        return status;
      }
      slot.temp_path.clear();
    }
    return Status::Ok();
  }

  void RemoveUncommitted() {
    for (WrittenPage& slot : pages_) {
      if (!slot.temp_path.empty()) settings_.fs->RemoveTemporary(slot.temp_path);
    }
  }

  PageTree& tree_;
  const PageIndex& index_;
  const PhaseSettings& settings_;
  std::vector<WrittenPage> pages_;  // by TreeIndex
  std::atomic<size_t> stop_after_{std::numeric_limits<size_t>::max()};
  std::vector<Worker> workers_;
};

}  // namespace

Status ReadPages(PageTree& tree, const PageIndex& index, const PhaseSettings& settings) {
  std::vector<Status> results(tree.TreeOrder.size());
  std::atomic<size_t> first_failure{std::numeric_limits<size_t>::max()};
  ForEachIndex(tree.TreeOrder.size(), settings.threads, [&](size_t i, unsigned) {
    if (i > first_failure.load()) return;  // a single thread would have stopped before it
    TFileItem& page = *tree.TreeOrder[i];
    results[i] = settings.fs->ReadFile(PagePath(settings.source_dir, page), &page.SourceText);
    if (!results[i].ok()) {
      size_t seen = first_failure.load();
      while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
      }
      return;
    }
    ConvertToPageText(page.SourceText);
    FindAncestor(page, index);
  });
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
