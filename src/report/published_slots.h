// An open-addressed table of tagged numbers that threads probe without a
// lock while one thread at a time adds to it: the keys of a report are
// asked for by every thread that counts pages, and almost always found.
#ifndef KESTRIL_REPORT_PUBLISHED_SLOTS_H_
#define KESTRIL_REPORT_PUBLISHED_SLOTS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestril {

// Numbers, each with a tag (the high half of its key, see TagOf) that also
// says where its probe starts. Find may run on any thread at any time; Add
// only under a lock that the caller holds for every Add. A number added is
// published with what the adding thread wrote before it: a thread that
// finds it sees all of that. A table that grows is kept, not freed, until
// the slots are destroyed, so that a probe that began in it ends safely
// (it may miss what was added since, never find what was not).
class PublishedSlots {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  PublishedSlots();
  PublishedSlots(const PublishedSlots&) = delete;
  PublishedSlots& operator=(const PublishedSlots&) = delete;

  // The number with `tag` for which is_it(number) holds, or kNone.
  template <typename IsIt>
  uint32_t Find(uint32_t tag, const IsIt& is_it) const {
    const Table& table = *current_.load(std::memory_order_acquire);
    for (size_t at = tag & table.mask;; at = (at + 1) & table.mask) {
      uint64_t slot = table.slots[at].load(std::memory_order_acquire);
      if (slot == 0) return kNone;
      auto number = static_cast<uint32_t>(slot) - 1;
      if (static_cast<uint32_t>(slot >> 32) == tag && is_it(number)) return number;
    }
  }

  // Adds `number` with `tag`, which Find does not hold, as the
  // `count`th number; under the writers' lock.
  void Add(uint32_t tag, uint32_t number, size_t count);

 private:
  struct Table {
    explicit Table(size_t size);
    size_t mask;
    std::unique_ptr<std::atomic<uint64_t>[]> slots;  // tag << 32 | number + 1; 0: empty
  };
  static void Place(Table& table, uint64_t slot);

  std::atomic<const Table*> current_;
  std::vector<std::unique_ptr<Table>> tables_;  // every table made, the current one last
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_PUBLISHED_SLOTS_H_
