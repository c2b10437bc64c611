#include "base/in_order_pipeline.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "base/mutex.h"
#include "base/parallel.h"

namespace kestril {

namespace {

// A condition variable that is only signalled when someone sleeps on it.
// The sleeper counts itself before it tests its condition again and the
// waker changes the state before it reads the count (both sequentially
// consistent), so one of them always sees the other.
class Signal {
 public:
  template <typename Ready>
  void WaitUntil(Ready ready) {
    if (ready()) return;
    MutexLock lock(&mutex_);
    sleepers_.fetch_add(1);
    while (!ready()) changed_.Wait(&mutex_);
    sleepers_.fetch_sub(1);
  }

  void Notify() {
    if (sleepers_.load() == 0) return;
    { MutexLock lock(&mutex_); }
    changed_.SignalAll();
  }

 private:
  Mutex mutex_;
  CondVar changed_;
  std::atomic<int> sleepers_{0};
};

// The state one run shares between the workers. There is no committer
// thread: the worker that produces the item next in order commits it, and
// every produced item after it, while it holds the commit token; and the
// follows pass the same way from worker to worker under a token of their
// own, unless they have a thread of their own. On a machine with as many
// cores as workers, a thread of its own for the commits would take turns
// with the workers on their cores.
class PipelineRun {
 public:
  PipelineRun(size_t count, unsigned threads, size_t window, bool follows)
      : count_(count),
        threads_(threads),
        window_(window),
        follows_(follows),
        produced_(new std::atomic<bool>[count]),
        window_slots_(new Signal[window]) {
    for (size_t i = 0; i < count; ++i) produced_[i].store(false, std::memory_order_relaxed);
  }

  Status Go(const InOrderPipeline::Produce& produce, const InOrderPipeline::Commit& commit,
            const InOrderPipeline::Follow& follow, bool follower) {
    std::thread follower_thread;
    std::exception_ptr follow_failure;
    if (follows_ && follower) {
      try {
        follower_thread = std::thread([&] { FollowUntilDone(follow, &follow_failure); });
        own_follower_ = true;
      } catch (const std::system_error&) {
        // The workers follow.
      }
    }
    // One item at a time: taken in batches, the window would hold the
    // batches of only window / batch workers, however many there are.
    auto work = [&](size_t i, unsigned worker) {
      if (ProduceWhenDue(i, worker, produce, follow)) CommitWhatIsReady(commit);
      if (follows_ && !own_follower_) FollowWhatIsReady(follow);
    };
    if (!own_follower_) {
      ForEachIndexInBatches(count_, threads_, 1, work);
      return failure_;
    }
    try {
      ForEachIndexInBatches(count_, threads_, 1, work);
    } catch (...) {
      StopFollower(follower_thread);
      throw;
    }
    StopFollower(follower_thread);
    if (follow_failure) std::rethrow_exception(follow_failure);
    return failure_;
  }

 private:
  // Returns false, without producing, once an earlier item has failed.
  bool ProduceWhenDue(size_t i, unsigned worker, const InOrderPipeline::Produce& produce,
                      const InOrderPipeline::Follow& follow) {
    WaitForWindow(i, follow);
    if (stopped_.load()) return false;  // nothing after a failed item is committed
    try {
      produce(i, worker);
    } catch (...) {
      Stop();  // workers waiting for this item are let go
      throw;
    }
    produced_[i].store(true);
    return true;
  }

  // The follower's: follows what is committed as it is, sleeping when
  // nothing is, until the workers are done and all they committed is
  // followed, or a follow throws (`failure`).
  void FollowUntilDone(const InOrderPipeline::Follow& follow, std::exception_ptr* failure) {
    try {
      for (;;) {
        follower_signal_.WaitUntil(
            [&] { return followed_.load() < committed_.load() || workers_done_.load(); });
        if (followed_.load() < committed_.load()) {
          FollowRun(follow);
        } else if (workers_done_.load()) {
          return;
        }
      }
    } catch (...) {
      *failure = std::current_exception();
    }
  }

  // Tells the follower that nothing more will be committed, and waits for
  // it to follow what was.
  void StopFollower(std::thread& follower) {
    workers_done_.store(true);
    follower_signal_.Notify();
    follower.join();
  }

  // Waits until item i is within the window, or the run has stopped. With
  // follows, a worker that only the follows keep waiting follows the
  // committed items itself when no one else does: the worker that commits
  // leaves them to the others, who may all be waiting for the window.
  void WaitForWindow(size_t i, const InOrderPipeline::Follow& follow) {
    Signal& slot = window_slots_[i % window_];
    if (!follows_) {
      slot.WaitUntil([&] { return stopped_.load() || i < committed_.load() + window_; });
      return;
    }
    if (own_follower_) {
      slot.WaitUntil([&] { return stopped_.load() || i < followed_.load() + window_; });
      return;
    }
    for (;;) {
      slot.WaitUntil([&] {
        return stopped_.load() || i < followed_.load() + window_ ||
               (i < committed_.load() + window_ && !following_.load());
      });
      if (stopped_.load() || i < followed_.load() + window_) return;
      FollowWhatIsReady(follow);
    }
  }

  // Commits the produced items next in order, unless another worker holds the
  // token. A worker that finds the token taken has already marked its item
  // produced, and the holder looks again after giving the token back (both
  // sequentially consistent), so no item is left waiting.
  void CommitWhatIsReady(const InOrderPipeline::Commit& commit) {
    while (!committing_.exchange(true)) {
      size_t next = CommitRun(commit);
      committing_.store(false);
      if (next == count_ || stopped_.load() || !produced_[next].load()) return;
    }
  }

  // Commits from the first uncommitted item while items are produced; returns
  // the first item not committed. Only the holder of the commit token calls it.
  size_t CommitRun(const InOrderPipeline::Commit& commit) {
    size_t next = committed_.load();
    while (next < count_ && !stopped_.load() && produced_[next].load()) {
      Status status;
      try {
        status = commit(next);
      } catch (...) {
        Stop();
        throw;
      }
      if (!status.ok()) {
        failure_ = std::move(status);
        Stop();
        break;  // a failed item counts as not committed: it is not followed
      }
      committed_.store(++next);
      WindowMoved(next);
      if (own_follower_) follower_signal_.Notify();
    }
    return next;
  }

  // Follows the committed items next in order, unless another worker holds
  // the follow token; as with the commits, the holder looks again after
  // giving the token back, so no committed item is left unfollowed.
  void FollowWhatIsReady(const InOrderPipeline::Follow& follow) {
    while (!following_.exchange(true)) {
      size_t next = FollowRun(follow);
      following_.store(false);
      if (next == committed_.load()) return;
    }
  }

  // Follows from the first item not followed up to the last committed one;
  // returns the first item not followed. Only the holder of the follow token
  // calls it. Committed items are followed even after a failure.
  size_t FollowRun(const InOrderPipeline::Follow& follow) {
    size_t next = followed_.load();
    while (next < committed_.load()) {
      try {
        follow(next);
      } catch (...) {
        Stop();
        throw;
      }
      followed_.store(++next);
      WindowMoved(next);
    }
    return next;
  }

  // Wakes the worker that the window reaching `done` items (committed, or
  // followed) lets go, if it sleeps: the one waiting to produce item
  // done + window - 1, or to follow so that it may. Waking every
  // waiting worker at each move would cost the thread that moves the window,
  // which every item waits for, a wake-up of each; waking them only every
  // so many items would let the window empty before they work again.
  void WindowMoved(size_t done) { window_slots_[(done + window_ - 1) % window_].Notify(); }

  // Lets every worker go, committing nothing more.
  void Stop() {
    stopped_.store(true);
    for (size_t slot = 0; slot < window_; ++slot) window_slots_[slot].Notify();
  }

  const size_t count_;
  const unsigned threads_;
  const size_t window_;
  const bool follows_;                             // there is a follow for each item
  std::unique_ptr<std::atomic<bool>[]> produced_;  // by index
  std::atomic<bool> committing_{false};            // the commit token
  std::atomic<size_t> committed_{0};               // items committed so far
  std::atomic<bool> following_{false};             // the follow token
  std::atomic<size_t> followed_{0};                // items followed so far
  std::atomic<bool> stopped_{false};               // a commit failed
  Status failure_;                                 // the failed commit's, under the token
  // Where the worker waiting to produce item i sleeps: slot i % window_,
  // told when the window moves past i or stopped_ changes.
  std::unique_ptr<Signal[]> window_slots_;
  // With a follower of its own: where it sleeps, told of each commit, and
  // whether the workers are done. own_follower_ is set before they start.
  bool own_follower_ = false;
  Signal follower_signal_;
  std::atomic<bool> workers_done_{false};
};

}  // namespace

InOrderPipeline::InOrderPipeline(size_t count, unsigned threads, size_t window, Follows follows)
    : count_(count),
      threads_(std::max(threads, 1u)),
      window_(std::max<size_t>(window, 1)),
      follows_(follows) {}

Status InOrderPipeline::Run(const Produce& produce, const Commit& commit, const Follow& follow) {
  return PipelineRun(count_, threads_, window_, follow != nullptr)
      .Go(produce, commit, follow, follows_ == Follows::kOnAThreadOfTheirOwn);
}

}  // namespace kestril
