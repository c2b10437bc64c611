#include "page_phases.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "page_reader.h"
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

// Workers parse pages, in tree order but any number at a time, and write each
// to a pending file that nobody sees yet; one committer puts them in place
// strictly in tree order and logs their "write" lines, so a failure leaves
// exactly the pages before it. Workers stay at most kWindow pages ahead of
// the committer, which bounds the files held open and waiting.
//
// Threads hand pages over through atomics and only sleep when there is
// nothing to do: waking a thread costs far more than a page takes, so the
// committer wakes waiting workers once every kWakeEvery pages, not per page.
class ParseWritePipeline {
 public:
  ParseWritePipeline(PageTree& tree, const PageIndex& index, const PhaseSettings& settings)
      : tree_(tree),
        index_(index),
        settings_(settings),
        count_(tree.TreeOrder.size()),
        parsed_(new std::atomic<bool>[count_]),
        written_files_(count_),
        write_results_(count_) {
    for (size_t i = 0; i < count_; ++i) parsed_[i].store(false, std::memory_order_relaxed);
  }

  Status Run() {
    if (settings_.progress) settings_.progress->StartPhase("Writing parsed files...", count_);
    std::vector<std::unique_ptr<WordResolver>> resolvers(settings_.threads);
    // Each thread's ResultText buffer serves page after page.
    std::vector<std::string> result_texts(settings_.threads);
    std::thread workers([&] {
      ForEachIndex(count_, settings_.threads, [&](size_t i, unsigned worker) {
        if (!resolvers[worker]) {
          resolvers[worker] = std::make_unique<WordResolver>(index_, settings_.uncertain_links);
        }
        ParsePageWhenDue(i, *resolvers[worker], result_texts[worker]);
      });
    });
    Status status = CommitInOrder();
    workers.join();
    if (settings_.progress) settings_.progress->StopPhase();
    return status;
  }

 private:
  static constexpr size_t kWindow = 256;
  static constexpr size_t kWakeEvery = 32;

  // A condition variable that is only signalled when someone sleeps on it.
  // The sleeper counts itself before it tests its condition and the waker
  // changes the state before it reads the count (both sequentially
  // consistent), so one of them always sees the other.
  struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> sleepers{0};

    template <typename Ready>
    void WaitUntil(Ready ready) {
      if (ready()) return;
      std::unique_lock<std::mutex> lock(mutex);
      sleepers.fetch_add(1);
      changed.wait(lock, ready);
      sleepers.fetch_sub(1);
    }

    void Notify() {
      if (sleepers.load() == 0) return;
      { std::lock_guard<std::mutex> lock(mutex); }
      changed.notify_all();
    }
  };

  void ParsePageWhenDue(size_t i, WordResolver& resolver, std::string& result_text) {
    workers_signal_.WaitUntil([&] { return stopped_.load() || i < written_.load() + kWindow; });
    if (stopped_.load()) return;  // an earlier page failed: nothing after it is written
    TFileItem& page = *tree_.TreeOrder[i];
    result_text.clear();
    ParsePage(page, page.SourceText, index_, resolver, result_text);
    page.SourceText = {};
    result_text += "\r\n";
    write_results_[i] =
        settings_.fs->WriteTemporary(PagePath(settings_.dest_dir, page), result_text,
                                     page.SourcePermissions, &written_files_[i]);
    parsed_[i].store(true);
    committer_signal_.Notify();
  }

  void WaitUntilParsed(size_t i) {
    for (int spin = 0; spin < 100 && !parsed_[i].load(std::memory_order_acquire); ++spin) {
      std::this_thread::yield();
    }
    if (!parsed_[i].load())
      workers_signal_.Notify();  // no worker may sleep while the committer does
    committer_signal_.WaitUntil([&] { return parsed_[i].load(); });
  }

  Status CommitInOrder() {
    Status status;
    for (size_t i = 0; i < count_ && status.ok(); ++i) {
      WaitUntilParsed(i);
      TFileItem& page = *tree_.TreeOrder[i];
      if (settings_.reporter->logging()) status = settings_.reporter->Log(TraceLine(page, "write"));
      if (status.ok()) status = write_results_[i];
      if (status.ok()) status = written_files_[i]->Commit();
      written_files_[i].reset();
      if (settings_.progress) settings_.progress->Advance();
      if (!status.ok()) stopped_.store(true);
      written_.store(i + 1);
      if (!status.ok() || (i + 1) % kWakeEvery == 0) workers_signal_.Notify();
    }
    workers_signal_.Notify();
    return status;
  }

  PageTree& tree_;
  const PageIndex& index_;
  const PhaseSettings& settings_;
  const size_t count_;
  std::unique_ptr<std::atomic<bool>[]> parsed_;  // by TreeIndex: written to a pending file
  std::vector<std::unique_ptr<PendingFile>> written_files_;  // by TreeIndex, until committed
  std::vector<Status> write_results_;                        // by TreeIndex
  std::atomic<size_t> written_{0};                           // pages written so far
  std::atomic<bool> stopped_{false};  // a page failed; nothing after it is written
  Signal workers_signal_;             // written_ or stopped_ changed
  Signal committer_signal_;           // a page was parsed
};

}  // namespace

Status ReadPages(PageTree& tree, const PageIndex& index, PageFileReader& reader,
                 const PhaseSettings& settings) {
  size_t count = tree.TreeOrder.size();
  reader.Limit(count);
  if (settings.progress) settings.progress->StartPhase("Reading files...", count, &reader.done());
  size_t first_failure = reader.Finish();
  if (settings.progress) settings.progress->StopPhase();
  ForEachIndex(first_failure, settings.threads, [&](size_t i, unsigned) {
    TFileItem& page = *tree.TreeOrder[i];
    page.SourceText = reader.text(i);
    page.SourcePermissions = reader.permissions(i);
    FindAncestor(page, index);
  });
  tree.Texts = reader.TakeTexts();
  for (size_t i = 0; i < first_failure && settings.reporter->logging(); ++i) {
    const TFileItem& page = *tree.TreeOrder[i];
    std::string message = page.Ancestor ? "read, ancestor=" + page.Ancestor->Name : "read";
    Status status = settings.reporter->Log(TraceLine(page, message));
    if (!status.ok()) return status;
  }
  return first_failure < count ? reader.failure() : Status::Ok();
}

Status ParseAndWritePages(PageTree& tree, const PageIndex& index, const PhaseSettings& settings) {
  for (size_t i = 0; i < tree.TreeOrder.size() && settings.reporter->logging(); ++i) {
    Status status = settings.reporter->Log(TraceLine(*tree.TreeOrder[i], "parse"));
    if (!status.ok()) return status;
  }
  Status status = settings.reporter->Report("Writing parsed files...");
  if (!status.ok()) return status;
  return ParseWritePipeline(tree, index, settings).Run();
}

}  // namespace kestril
