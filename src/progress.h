// A line on the terminal that shows the current phase and how many pages it
// has done, rewritten in place while a long run goes on.
#ifndef KESTRIL_PROGRESS_H_
#define KESTRIL_PROGRESS_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/mutex.h"

namespace kestril {

class Progress {
 public:
  using Sink = std::function<void(std::string_view)>;

  using TimePoint = std::chrono::steady_clock::time_point;

  // Shows nothing until `delay` has passed since construction, then redraws
  // the line through `sink` every `interval`, on a thread of its own, while a
  // phase is counting.
  Progress(Sink sink, std::chrono::milliseconds delay, std::chrono::milliseconds interval);
  // A line drawn only when Tick is called, without a thread: for a caller
  // that keeps a clock of its own. Nothing is shown before `show_from`.
  Progress(Sink sink, TimePoint show_from);
  // Clears the line and stops redrawing.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A new phase of `total` pages; the counter starts at 0. With `counter`,
  // the pages done are read from there instead.
  void StartPhase(std::string_view name, size_t total,
                  const std::atomic<size_t>* counter = nullptr);
  // One more page done; safe from any thread.
  void Advance() { done_.fetch_add(1, std::memory_order_relaxed); }
  // Ends counting: the line is cleared and not redrawn until the next phase.
  void StopPhase();
  // Erases the line if it is shown and runs `write`, which prints other
  // output, before the line can be drawn again.
  template <typename Write>
  void Interrupt(Write&& write) {
    MutexLock lock(&mutex_);
    ClearLocked();
    write();
  }
  // Draws the line as it stands at `now`, if a phase is counting and `now`
  // is past the delay.
  void Tick(TimePoint now);

 private:
  void Loop();
  void ClearLocked() REQUIRES(mutex_);
  void DrawLocked(TimePoint now) REQUIRES(mutex_);

  Sink sink_;
  TimePoint show_from_;
  std::chrono::milliseconds interval_{0};
  std::atomic<size_t> done_{0};
  Mutex mutex_;
  CondVar wake_;
  const std::atomic<size_t>* counter_ GUARDED_BY(mutex_) = &done_;
  std::string phase_ GUARDED_BY(mutex_);  // empty while no phase counts
  size_t total_ GUARDED_BY(mutex_) = 0;
  bool shown_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;  // redraws the line; not started for a line driven by Tick
};

}  // namespace kestril

#endif  // KESTRIL_PROGRESS_H_
