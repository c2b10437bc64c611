// A mutex, its scoped lock and a condition variable that clang's
// thread-safety analysis (-Wthread-safety) understands: a member marked
// GUARDED_BY(mutex_) is checked at compile time to be touched only while
// mutex_ is held. Other compilers build the same code without the checks.
#ifndef KESTRIL_BASE_MUTEX_H_
#define KESTRIL_BASE_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define KESTRIL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KESTRIL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) KESTRIL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY KESTRIL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) KESTRIL_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) KESTRIL_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) KESTRIL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) KESTRIL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KESTRIL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) KESTRIL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// For a read that needs no lock because the threads that write are joined.
#define NO_THREAD_SAFETY_ANALYSIS KESTRIL_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace kestril {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds `mutex` from construction to the end of the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~MutexLock() RELEASE() { mutex_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* const mutex_;
};

// A condition variable, waited on with the mutex that guards what it
// signals held; the mutex is held again when a wait returns.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void Wait(Mutex* mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex->mutex_, std::adopt_lock);
    changed_.wait(lock);
    lock.release();
  }
  // Returns after a signal, a spurious wake or `timeout`, whichever is first.
  void WaitFor(Mutex* mutex, std::chrono::milliseconds timeout) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex->mutex_, std::adopt_lock);
    changed_.wait_for(lock, timeout);
    lock.release();
  }
  void SignalAll() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};

}  // namespace kestril

#endif  // KESTRIL_BASE_MUTEX_H_
