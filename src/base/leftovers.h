// What a run no longer needs, kept until the process ends.
#ifndef KESTRIL_BASE_LEFTOVERS_H_
#define KESTRIL_BASE_LEFTOVERS_H_

#include <memory>
#include <utility>
#include <vector>

namespace kestril {

// True in a build whose sanitizers look for leaks or races as the process
// ends: there a program destroys its Leftovers like anything else.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kCheckedAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kCheckedAtExit = true;
#else
inline constexpr bool kCheckedAtExit = false;
#endif
#else
inline constexpr bool kCheckedAtExit = false;
#endif

// Takes objects that a run has done with but that need not be freed before
// it ends. A program about to end hands their memory back to the system
// with the process, at once, instead of freeing it piece by piece (which
// takes a large run with a report some tens of milliseconds), by never
// destroying its Leftovers; destroying them frees what they hold, in the
// order it was kept. Not thread-safe.
class Leftovers {
 public:
  Leftovers() = default;
  Leftovers(const Leftovers&) = delete;
  Leftovers& operator=(const Leftovers&) = delete;
  ~Leftovers() {
    for (std::shared_ptr<void>& object : kept_) object.reset();
  }

  template <typename T>
  void Keep(std::unique_ptr<T> object) {
    if (object) kept_.emplace_back(std::move(object));
  }

 private:
  std::vector<std::shared_ptr<void>> kept_;
};

// Keeps `object` in `leftovers` when given, or frees it now.
template <typename T>
void KeepOrFree(Leftovers* leftovers, std::unique_ptr<T> object) {
  if (leftovers) leftovers->Keep(std::move(object));
}

}  // namespace kestril

#endif  // KESTRIL_BASE_LEFTOVERS_H_
