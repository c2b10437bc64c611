// Runs per-page work on several threads.
#ifndef KESTRIL_BASE_PARALLEL_H_
#define KESTRIL_BASE_PARALLEL_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kestril {

// The number of threads a phase uses on this machine: one a core, at least
// 1 and at most kMostThreads. A run puts every page into one directory,
// whose lock each new name takes; past about ten threads they wait for each
// other there, and the memory each thread of its own touches costs more than
// its share of the parsing saves.
constexpr unsigned kMostThreads = 10;
inline unsigned DefaultThreadCount() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

// Whether the machine has a core to spare beside `threads` busy threads.
inline bool HasSpareCore(unsigned threads) { return std::thread::hardware_concurrency() > threads; }

// Calls work(index, worker) for every index in [0, count) on `threads`
// threads, taking indexes in ascending order in small batches; `worker`
// (0 .. threads-1) lets each thread keep state of its own. Returns when all
// calls have returned. A call that throws (out of memory) ends the work:
// no index is taken after it, and the first exception is thrown here once
// every thread has stopped. Where a thread cannot be started, fewer do the work.
template <typename Work>
void ForEachIndex(size_t count, unsigned threads, Work&& work);

// ForEachIndex taking `batch` (at least 1) indexes at a time.
template <typename Work>
void ForEachIndexInBatches(size_t count, unsigned threads, size_t batch, Work&& work) {
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto loop = [&](unsigned worker) {
    try {
      for (;;) {
        size_t begin = next.fetch_add(batch);
        if (begin >= count) return;
        for (size_t i = begin; i < std::min(begin + batch, count); ++i) work(i, worker);
      }
    } catch (...) {
      next.store(count);
      std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  threads = static_cast<unsigned>(std::min<size_t>(threads, (count + batch - 1) / batch));
  std::vector<std::thread> helpers;
  for (unsigned worker = 1; worker < threads; ++worker) {
    try {
      helpers.emplace_back(loop, worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  loop(0);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

template <typename Work>
void ForEachIndex(size_t count, unsigned threads, Work&& work) {
  ForEachIndexInBatches(count, threads, 8, std::forward<Work>(work));
}

}  // namespace kestril

#endif  // KESTRIL_BASE_PARALLEL_H_
