// Small slots for the open-addressed tables that number what a report
// counts: tables that grow with every word a large run meets.
#ifndef KESTRIL_REPORT_TAGGED_SLOTS_H_
#define KESTRIL_REPORT_TAGGED_SLOTS_H_

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kestril {

// A slot holds the high half of its key, which also says where its probe
// starts in a table of any size, and one more than the number of what it
// stands for (0: empty). A table is a power of two in size, at most half
// full.
struct TaggedSlot {
  uint32_t tag = 0;
  uint32_t number = 0;
};

// The high half of a key.
inline uint32_t TagOf(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

// The slot of `slots` that holds a number with `tag` for which
// is_it(number) holds, or else the empty slot where it goes.
template <typename Slots, typename IsIt>
size_t FindTaggedSlot(const Slots& slots, uint32_t tag, const IsIt& is_it) {
  size_t mask = slots.size() - 1;
  size_t at = tag & mask;
  for (; slots[at].number != 0; at = (at + 1) & mask) {
    if (slots[at].tag == tag && is_it(slots[at].number - 1)) break;
  }
  return at;
}

// Puts `number` with `tag` in the empty slot `at` of `slots`, which holds
// `count` numbers then, and doubles the table once it is half full.
template <typename Slots>
void FillTaggedSlot(Slots& slots, size_t at, uint32_t tag, uint32_t number, size_t count) {
  slots[at] = TaggedSlot{tag, number + 1};
  if (2 * count <= slots.size()) return;
  Slots old = std::move(slots);
  slots.assign(2 * old.size(), TaggedSlot());
  size_t mask = slots.size() - 1;
  for (const TaggedSlot& known : old) {
    if (known.number == 0) continue;
    size_t place = known.tag & mask;
    while (slots[place].number != 0) place = (place + 1) & mask;
    slots[place] = known;
  }
}

}  // namespace kestril

#endif  // KESTRIL_REPORT_TAGGED_SLOTS_H_
