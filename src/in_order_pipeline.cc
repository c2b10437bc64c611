#include "in_order_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "parallel.h"

namespace kestril {

namespace {

// The committer wakes waiting workers once every this many items, not per
// item; it always wakes them before it sleeps itself.
constexpr size_t kWakeEvery = 32;

// A condition variable that is only signalled when someone sleeps on it.
// The sleeper counts itself before it tests its condition again and the
// waker changes the state before it reads the count (both sequentially
// consistent), so one of them always sees the other.
class Signal {
 public:
  template <typename Ready>
  void WaitUntil(Ready ready) {
    if (ready()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    changed_.wait(lock, ready);
    sleepers_.fetch_sub(1);
  }

  void Notify() {
    if (sleepers_.load() == 0) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> sleepers_{0};
};

// The state one run shares between the committer and the workers.
class PipelineRun {
 public:
  PipelineRun(size_t count, unsigned threads, size_t window)
      : count_(count), threads_(threads), window_(window), produced_(new std::atomic<bool>[count]) {
    for (size_t i = 0; i < count; ++i) produced_[i].store(false, std::memory_order_relaxed);
  }

  Status Go(const InOrderPipeline::Produce& produce, const InOrderPipeline::Commit& commit) {
    std::thread workers([&] {
      ForEachIndex(count_, threads_,
                   [&](size_t i, unsigned worker) { ProduceWhenDue(i, worker, produce); });
    });
    Status status = CommitInOrder(commit);
    workers.join();
    return status;
  }

 private:
  void ProduceWhenDue(size_t i, unsigned worker, const InOrderPipeline::Produce& produce) {
    workers_signal_.WaitUntil([&] { return stopped_.load() || i < committed_.load() + window_; });
    if (stopped_.load()) return;  // an earlier item failed: nothing after it is committed
    produce(i, worker);
    produced_[i].store(true);
    committer_signal_.Notify();
  }

  void WaitUntilProduced(size_t i) {
    for (int spin = 0; spin < 100 && !produced_[i].load(std::memory_order_acquire); ++spin) {
      std::this_thread::yield();
    }
    if (!produced_[i].load())
      workers_signal_.Notify();  // no worker may sleep while the committer does
    committer_signal_.WaitUntil([&] { return produced_[i].load(); });
  }

  Status CommitInOrder(const InOrderPipeline::Commit& commit) {
    Status status;
    for (size_t i = 0; i < count_ && status.ok(); ++i) {
      WaitUntilProduced(i);
      status = commit(i);
      if (!status.ok()) stopped_.store(true);
      committed_.store(i + 1);
      if (!status.ok() || (i + 1) % kWakeEvery == 0) workers_signal_.Notify();
    }
    workers_signal_.Notify();
    return status;
  }

  const size_t count_;
  const unsigned threads_;
  const size_t window_;
  std::unique_ptr<std::atomic<bool>[]> produced_;  // by index
  std::atomic<size_t> committed_{0};               // items committed so far
  std::atomic<bool> stopped_{false};               // a commit failed
  Signal workers_signal_;                          // committed_ or stopped_ changed
  Signal committer_signal_;                        // an item was produced
};

}  // namespace

InOrderPipeline::InOrderPipeline(size_t count, unsigned threads, size_t window)
    : count_(count), threads_(std::max(threads, 1u)), window_(std::max<size_t>(window, 1)) {}

Status InOrderPipeline::Run(const Produce& produce, const Commit& commit) {
  return PipelineRun(count_, threads_, window_).Go(produce, commit);
}

}  // namespace kestril
