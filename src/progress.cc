/*
 * Draws one status line in place and erases it again, either from a thread running Loop or from
 * the caller's Tick. Calls to sink_ are made under mutex_, so drawing and erasing cannot
 * interleave. The flag shown_ tells whether there is a line to erase.
 */
#include "progress.h"

namespace kestril {

namespace {
constexpr std::string_view kEraseLine = "\r\033[K";
}

Progress::Progress(Sink sink, std::chrono::milliseconds delay, std::chrono::milliseconds interval)
    : sink_(std::move(sink)),
      show_from_(std::chrono::steady_clock::now() + delay),
      interval_(interval),
      thread_([this] { Loop(); }) {}

Progress::Progress(Sink sink, TimePoint show_from)
    : sink_(std::move(sink)), show_from_(show_from) {}

Progress::~Progress() {
  {
    // The lock must end before the join, since Loop needs mutex_ to see stopping_ and return.
    MutexLock lock(&mutex_);
    stopping_ = true;
    ClearLocked();
  }
  wake_.SignalAll();
  if (thread_.joinable()) thread_.join();
}

void Progress::StartPhase(std::string_view name, size_t total, const std::atomic<size_t>* counter) {
  MutexLock lock(&mutex_);
  phase_ = name;
  total_ = total;
  done_.store(0);
  counter_ = counter ? counter : &done_;
}

void Progress::StopPhase() {
  MutexLock lock(&mutex_);
  phase_.clear();
  // Lets go of the caller's counter, which therefore need not outlive its phase.
  counter_ = &done_;
  ClearLocked();
}

void Progress::ClearLocked() {
  if (!shown_) return;
  sink_(kEraseLine);
  shown_ = false;
}

void Progress::Tick(TimePoint now) {
  MutexLock lock(&mutex_);
  DrawLocked(now);
}

void Progress::DrawLocked(TimePoint now) {
  if (stopping_ || phase_.empty() || now < show_from_) return;
  std::string line(kEraseLine);
  line += phase_ + " " + std::to_string(counter_->load()) + "/" + std::to_string(total_) + " pages";
  sink_(line);
  shown_ = true;
}

void Progress::Loop() {
  MutexLock lock(&mutex_);
  while (!stopping_) {
    wake_.WaitFor(&mutex_, interval_);
    DrawLocked(std::chrono::steady_clock::now());
  }
}

}  // namespace kestril
