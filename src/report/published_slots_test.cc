#include "report/published_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kestril {
namespace {

// Numbers whose tags all meet at one slot, or spread, are each found by
// their own test while the table grows many times, and what was never added
// is not found.
TEST(PublishedSlotsTest, FindsEachNumberAddedByItsTagAndTest) {
  for (uint32_t spread : {0u, 1u, 2654435761u}) {
    PublishedSlots slots;
    constexpr uint32_t kCount = 5000;
    auto tag_of = [&](uint32_t number) { return number * spread; };
    for (uint32_t number = 0; number < kCount; ++number) {
      ASSERT_EQ(slots.Find(tag_of(number), [&](uint32_t n) { return n == number; }),
                PublishedSlots::kNone);
      slots.Add(tag_of(number), number, number + 1);
    }
    for (uint32_t number = 0; number < kCount; ++number) {
      EXPECT_EQ(slots.Find(tag_of(number), [&](uint32_t n) { return n == number; }), number)
          << "spread " << spread;
    }
    EXPECT_EQ(slots.Find(tag_of(kCount), [&](uint32_t n) { return n == kCount; }),
              PublishedSlots::kNone);
  }
}

// Readers that probe while a writer adds see, for every number they find,
// what the writer wrote before adding it (a sanitizer tells a read that
// is not ordered after the write), and find every number once it is added.
TEST(PublishedSlotsTest, ReadersSeeWhatWasWrittenBeforeANumberWasAdded) {
  constexpr uint32_t kCount = 20000;
  PublishedSlots slots;
  std::vector<uint32_t> values(kCount);  // written before each number is added
  auto tag_of = [](uint32_t number) { return (number % 97) * 40503u; };
  std::thread writer([&] {
    for (uint32_t number = 0; number < kCount; ++number) {
      values[number] = number * 3 + 1;
      slots.Add(tag_of(number), number, number + 1);
    }
  });
  constexpr int kReaders = 3;
  std::vector<std::thread> readers;
  readers.reserve(kReaders);
  std::atomic<bool> wrong{false};
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      for (uint32_t round = 0; round < 4 * kCount; ++round) {
        uint32_t number = (round * 7919u + static_cast<uint32_t>(r)) % kCount;
        uint32_t found = slots.Find(tag_of(number), [&](uint32_t n) { return n == number; });
        if (found == PublishedSlots::kNone) continue;
        if (found != number || values[found] != number * 3 + 1) wrong.store(true);
      }
    });
  }
  writer.join();
  for (std::thread& reader : readers) reader.join();
  EXPECT_FALSE(wrong.load());
  for (uint32_t number = 0; number < kCount; ++number) {
    ASSERT_EQ(slots.Find(tag_of(number), [&](uint32_t n) { return n == number; }), number);
  }
}

}  // namespace
}  // namespace kestril
