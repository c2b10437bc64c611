// Batches of file operations handed to the Linux kernel together (io_uring),
// so that a batch costs about one system call instead of one per operation.
#ifndef KESTRIL_OS_IO_RING_H_
#define KESTRIL_OS_IO_RING_H_

#include <linux/io_uring.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/mutex.h"

namespace kestril {

// One submission queue and its completion queue, used by one thread at a time.
class IoRing {
 public:
  // A ring for batches of up to `entries` operations, with `fixed_files`
  // empty slots for descriptors that only the ring sees; null where the
  // kernel has no io_uring or refuses it.
  static std::unique_ptr<IoRing> Create(unsigned entries, unsigned fixed_files);
  ~IoRing();
  IoRing(const IoRing&) = delete;
  IoRing& operator=(const IoRing&) = delete;

  // The next operation of the batch, zeroed but for `user_data`; there must
  // be room for it (fewer queued than the ring was created for).
  io_uring_sqe& Queue(uint64_t user_data);

  // Hands every queued operation to the kernel and waits until all that it
  // took have completed; results[user_data] is then each one's result (a
  // count or a descriptor, or -errno), and stays as it was for an operation
  // it did not take. False when it took none.
  bool SubmitAndWait(std::vector<int>& results);

 private:
  IoRing() = default;
  bool Map(const io_uring_params& params);

  int fd_ = -1;
  unsigned entries_ = 0;
  unsigned queued_ = 0;
  void* ring_memory_ = nullptr;
  size_t ring_size_ = 0;
  io_uring_sqe* sqes_ = nullptr;
  size_t sqes_size_ = 0;
  unsigned* sq_tail_ = nullptr;
  unsigned* sq_mask_ = nullptr;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned* cq_mask_ = nullptr;
  io_uring_cqe* cqes_ = nullptr;
};

// Rings for any thread that asks, kept for the next batch once returned, so
// that each is set up once per thread that uses rings at the same time.
class IoRingPool {
 public:
  IoRingPool(unsigned entries, unsigned fixed_files)
      : entries_(entries), fixed_files_(fixed_files) {}

  // A ring of the pool's size, or null when the system gives none; once it
  // has refused, the pool asks no more.
  std::unique_ptr<IoRing> Take();
  // Gives back a ring from Take (or null) for the next caller.
  void Return(std::unique_ptr<IoRing> ring);

 private:
  const unsigned entries_;
  const unsigned fixed_files_;
  Mutex mutex_;
  std::vector<std::unique_ptr<IoRing>> idle_ GUARDED_BY(mutex_);
  bool refused_ GUARDED_BY(mutex_) = false;
};

}  // namespace kestril

#endif  // KESTRIL_OS_IO_RING_H_
