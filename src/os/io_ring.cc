/*
 * Fills submission entries in memory shared with the kernel, hands a whole batch over together and
 * collects the results from the completion queue. Create sets up the ring and Map finds both
 * queues in it; Queue then fills entries that stay unannounced until SubmitAndWait moves the
 * shared tail past them. queued_ links those two, counting the entries filled since the last
 * submit. IoRingPool keeps returned rings under a mutex, so that a later Take can skip the setup.
 */
#include "os/io_ring.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestril {

namespace {

int Setup(unsigned entries, io_uring_params* params) {
  return static_cast<int>(::syscall(__NR_io_uring_setup, entries, params));
}

// Without IORING_ENTER_GETEVENTS the kernel would not wait for min_complete completions.
int Enter(int fd, unsigned to_submit, unsigned min_complete) {
  return static_cast<int>(::syscall(__NR_io_uring_enter, fd, to_submit, min_complete,
                                    IORING_ENTER_GETEVENTS, nullptr, 0));
}

}  // namespace

std::unique_ptr<IoRing> IoRing::Create(unsigned entries, unsigned fixed_files) {
  io_uring_params params;
  std::memset(&params, 0, sizeof params);
  params.flags = IORING_SETUP_CLAMP;
  std::unique_ptr<IoRing> ring(new IoRing);
  ring->fd_ = Setup(entries, &params);
  if (ring->fd_ < 0) return nullptr;
  // One mapping for both queues (every kernel since 5.4) keeps this short.
  if (!(params.features & IORING_FEAT_SINGLE_MMAP) || !ring->Map(params)) return nullptr;
  if (fixed_files > 0) {
    std::vector<int> empty(fixed_files, -1);
    if (::syscall(__NR_io_uring_register, ring->fd_, IORING_REGISTER_FILES, empty.data(),
                  fixed_files) != 0) {
      return nullptr;
    }
  }
  return ring;
}

bool IoRing::Map(const io_uring_params& params) {
  entries_ = std::min(params.sq_entries, params.cq_entries);
  // The single mapping must reach the end of whichever array lies further out, the submission
  // indexes or the completion entries.
  ring_size_ = std::max(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                        params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  void* ring = ::mmap(nullptr, ring_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                      IORING_OFF_SQ_RING);
  if (ring == MAP_FAILED) return false;
  // Kept before the second mmap, so that the destructor unmaps it if that one fails.
  ring_memory_ = ring;
  sqes_size_ = params.sq_entries * sizeof(io_uring_sqe);
  void* sqes = ::mmap(nullptr, sqes_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                      IORING_OFF_SQES);
  if (sqes == MAP_FAILED) return false;
  sqes_ = static_cast<io_uring_sqe*>(sqes);
  char* base = static_cast<char*>(ring);
  sq_tail_ = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
  sq_mask_ = reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
  sq_array_ = reinterpret_cast<unsigned*>(base + params.sq_off.array);
  cq_head_ = reinterpret_cast<unsigned*>(base + params.cq_off.head);
  cq_tail_ = reinterpret_cast<unsigned*>(base + params.cq_off.tail);
  cq_mask_ = reinterpret_cast<unsigned*>(base + params.cq_off.ring_mask);
  cqes_ = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);
  return true;
}

IoRing::~IoRing() {
  if (sqes_) ::munmap(sqes_, sqes_size_);
  if (ring_memory_) ::munmap(ring_memory_, ring_size_);
  if (fd_ >= 0) ::close(fd_);
}

io_uring_sqe& IoRing::Queue(uint64_t user_data) {
  // Only this thread writes the tail, so it can be read plainly.
  unsigned index = (*sq_tail_ + queued_) & *sq_mask_;
  io_uring_sqe& sqe = sqes_[index];
  std::memset(&sqe, 0, sizeof sqe);
  sqe.user_data = user_data;
  // The kernel finds entries through this index array; slot and entry have the same number here.
  // With a mask of 15, a tail of 14 and 3 queued, 17 & 15 gives slot 1.
  sq_array_[index] = index;
  ++queued_;
  return sqe;
}

bool IoRing::SubmitAndWait(std::vector<int>& results) {
  unsigned count = queued_;
  queued_ = 0;
  // Release order makes the filled entries visible before the tail that announces them.
  __atomic_store_n(sq_tail_, *sq_tail_ + count, __ATOMIC_RELEASE);
  int submitted;
  do {
    submitted = Enter(fd_, count, count);
  } while (submitted < 0 && errno == EINTR);
  // With 6 queued and 4 taken, the tail moves back by 2 and the loop below waits for 4.
  if (submitted < static_cast<int>(count)) {
    // Operations the kernel did not take are withdrawn from the queue.
    __atomic_store_n(sq_tail_, *sq_tail_ - (count - std::max(submitted, 0)), __ATOMIC_RELEASE);
    if (submitted <= 0) return false;
    count = static_cast<unsigned>(submitted);
  }
  for (unsigned completed = 0; completed < count;) {
    unsigned head = *cq_head_;
    unsigned tail = __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE);
    if (head == tail) {
      Enter(fd_, 0, count - completed);
      continue;
    }
    for (; head != tail; ++head, ++completed) {
      const io_uring_cqe& cqe = cqes_[head & *cq_mask_];
      results[cqe.user_data] = cqe.res;
    }
    // Frees the slots only once their results are copied out; the kernel may overwrite them from
    // here on.
    __atomic_store_n(cq_head_, head, __ATOMIC_RELEASE);
  }
  return true;
}

std::unique_ptr<IoRing> IoRingPool::Take() {
  {
    MutexLock lock(&mutex_);
    if (refused_) return nullptr;
    if (!idle_.empty()) {
      std::unique_ptr<IoRing> ring = std::move(idle_.back());
      idle_.pop_back();
      return ring;
    }
  }
  // Created outside the lock, so that the setup calls hold up no other thread.
  std::unique_ptr<IoRing> ring = IoRing::Create(entries_, fixed_files_);
  if (!ring) {
    MutexLock lock(&mutex_);
    refused_ = true;
  }
  return ring;
}

void IoRingPool::Return(std::unique_ptr<IoRing> ring) {
  if (!ring) return;
  MutexLock lock(&mutex_);
  idle_.push_back(std::move(ring));
}

}  // namespace kestril
