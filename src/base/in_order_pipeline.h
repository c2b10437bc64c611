// Work on many items at once, with the results put in place strictly one
// after the other.
#ifndef KESTRIL_BASE_IN_ORDER_PIPELINE_H_
#define KESTRIL_BASE_IN_ORDER_PIPELINE_H_

#include <cstddef>
#include <functional>

#include "base/status.h"

namespace kestril {

// Runs `produce` for every index of [0, count) on worker threads and `commit`
// for each in ascending order, one at a time, so that a failure leaves
// exactly the items before it committed; then, where given, `follow` for each
// committed item, again in ascending order and one at a time, but beside the
// commits of the items after it, so that the commits never wait for it.
// Commits and follows run on the workers: the one that produces the item
// next in order commits it and the produced items after it, and a worker
// that finds the commits taken follows what is committed.
//
// - produce(i, worker) runs once for each index that is reached, on one of
//   `threads` workers (`worker`, 0 .. threads - 1, lets each keep state of its
//   own), at most `window` items ahead of the commits: only once every index
//   below i - window + 1 has been committed (and followed, with `follow`).
//   Indexes are taken in ascending order, one at a time, so that up to
//   `window` items (or `threads`, when fewer) are produced at once.
// - commit(i) runs after produce(i) has returned, and everything produce(i)
//   wrote is visible to it.
// - The first commit that fails ends the run: no other commit runs, produce
//   starts for no further index, and Run returns that Status once every
//   worker has stopped. Without a failure, Run returns Ok after commit(count - 1).
// - follow(i) runs after commit(i) has returned Ok, and sees all it wrote;
//   every item committed is followed before Run returns.
// - A produce, commit or follow that throws (out of memory) ends the run the
//   same way, and Run throws it once every worker has stopped.
//
// Threads only sleep when they have nothing to do: waking one costs more than
// a small item takes.
//
// With Follows::kOnAThreadOfTheirOwn, the follows run on a thread of their
// own beside the workers instead, and the workers never follow: for a
// machine with a core to spare, where following would otherwise take turns
// with producing. Where that thread cannot be started, the workers follow.
class InOrderPipeline {
 public:
  using Produce = std::function<void(size_t index, unsigned worker)>;
  using Commit = std::function<Status(size_t index)>;
  using Follow = std::function<void(size_t index)>;
  enum class Follows { kOnTheWorkers, kOnAThreadOfTheirOwn };

  // `threads` and `window` are at least 1.
  InOrderPipeline(size_t count, unsigned threads, size_t window,
                  Follows follows = Follows::kOnTheWorkers);

  Status Run(const Produce& produce, const Commit& commit, const Follow& follow = nullptr);

 private:
  size_t count_;
  unsigned threads_;
  size_t window_;
  Follows follows_;
};

}  // namespace kestril

#endif  // KESTRIL_BASE_IN_ORDER_PIPELINE_H_
