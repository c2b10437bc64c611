/*
 * Add writes into the last of tables_ and, once more than half its slots are taken, copies them
 * into a table twice as large and moves current_ to it, while readers may still be probing the old
 * one.
 */
#include "report/published_slots.h"

namespace kestril {

namespace {

constexpr size_t kFirstSize = 64;

}  // namespace

PublishedSlots::Table::Table(size_t size)
    : mask(size - 1), slots(std::make_unique<std::atomic<uint64_t>[]>(size)) {}

PublishedSlots::PublishedSlots() {
  tables_.push_back(std::make_unique<Table>(kFirstSize));
  current_.store(tables_.back().get(), std::memory_order_release);
}

void PublishedSlots::Place(Table& table, uint64_t slot) {
  auto tag = static_cast<uint32_t>(slot >> 32);
  size_t at = tag & table.mask;
  while (table.slots[at].load(std::memory_order_relaxed) != 0) at = (at + 1) & table.mask;
  // What the caller wrote before is published with the slot.
  table.slots[at].store(slot, std::memory_order_release);
}

void PublishedSlots::Add(uint32_t tag, uint32_t number, size_t count) {
  Table& table = *tables_.back();
  Place(table, (uint64_t{tag} << 32) | (uint64_t{number} + 1));
  size_t size = table.mask + 1;
  // The 33rd number in 64 slots brings a table of 128. As long as `count` is the true total, a
  // table keeps empty slots, and those are what end the loops in Place and Find.
  if (2 * count <= size) return;
  // The larger table is filled before any thread can probe it.
  auto larger = std::make_unique<Table>(2 * size);
  for (size_t at = 0; at < size; ++at) {
    uint64_t slot = table.slots[at].load(std::memory_order_relaxed);
    if (slot != 0) Place(*larger, slot);
  }
  current_.store(larger.get(), std::memory_order_release);
  tables_.push_back(std::move(larger));
}

}  // namespace kestril
