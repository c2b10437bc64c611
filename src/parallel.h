// Runs per-page work on several threads.
#ifndef KESTRIL_PARALLEL_H_
#define KESTRIL_PARALLEL_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kestril {

// The number of threads a phase uses on this machine (at least 1).
inline unsigned DefaultThreadCount() { return std::max(1u, std::thread::hardware_concurrency()); }

// Calls work(index, worker) for every index in [0, count) on `threads`
// threads, taking indexes in ascending order in small batches; `worker`
// (0 .. threads-1) lets each thread keep state of its own. Returns when all
// calls have returned.
template <typename Work>
void ForEachIndex(size_t count, unsigned threads, Work&& work) {
  constexpr size_t kBatch = 8;
  std::atomic<size_t> next{0};
  auto loop = [&](unsigned worker) {
    for (;;) {
      size_t begin = next.fetch_add(kBatch);
      if (begin >= count) return;
      for (size_t i = begin; i < std::min(begin + kBatch, count); ++i) work(i, worker);
    }
  };
  threads = static_cast<unsigned>(std::min<size_t>(threads, (count + kBatch - 1) / kBatch));
  std::vector<std::thread> helpers;
  for (unsigned worker = 1; worker < threads; ++worker) helpers.emplace_back(loop, worker);
  loop(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace kestril

#endif  // KESTRIL_PARALLEL_H_
