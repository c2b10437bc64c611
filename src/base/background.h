// Work that runs beside the caller's until its result is needed.
#ifndef KESTRIL_BASE_BACKGROUND_H_
#define KESTRIL_BASE_BACKGROUND_H_

#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace kestril {

// Runs `work` on a thread of its own when the run has more than one thread
// and one can be started; otherwise Wait runs it. What `work` throws (out
// of memory) is thrown by Wait. The destructor waits for the thread.
template <typename Result>
class Background {
 public:
  Background(unsigned threads, std::function<Result()> work) : work_(std::move(work)) {
    if (threads < 2) return;
    try {
      thread_ = std::thread([this] {
        try {
          result_.emplace(work_());
        } catch (...) {
          failure_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: Wait does the work.
    }
  }
  ~Background() {
    if (thread_.joinable()) thread_.join();
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // The result of the work, once it is done.
  Result& Wait() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    if (!result_) result_.emplace(work_());
    return *result_;
  }

 private:
  std::function<Result()> work_;
  std::optional<Result> result_;
  std::exception_ptr failure_;
  std::thread thread_;  // last: started once the members it uses are there
};

}  // namespace kestril

#endif  // KESTRIL_BASE_BACKGROUND_H_
