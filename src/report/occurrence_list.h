// The pages a report lists for one entry, packed: a large report holds
// millions of them.
#ifndef KESTRIL_REPORT_OCCURRENCE_LIST_H_
#define KESTRIL_REPORT_OCCURRENCE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestril {

// How often an entry's word met its tie on one page.
struct Occurrences {
  uint32_t page = 0;  // in the report's files
  uint32_t count : 31 = 0;
  uint32_t is_new : 1 = 0;  // not in the baseline (always 0 without one)
};

// Occurrences in the order they were added, read front to back. Each takes
// a few bytes: its page as the distance from the page before, and its count,
// in as few bytes as they need; neighbouring pages and small counts take one
// byte each.
class OccurrenceList {
 public:
  class Iterator {
   public:
    const Occurrences& operator*() const { return current_; }
    const Occurrences* operator->() const { return &current_; }
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    friend class OccurrenceList;
    Iterator(const uint8_t* at, const uint8_t* end) : at_(at), end_(end) { Read(); }
    void Read();  // into current_ what starts at at_, unless at the end

    const uint8_t* at_;
    const uint8_t* end_;
    const uint8_t* next_ = nullptr;  // where the one after current_ starts
    Occurrences current_;
  };

  void push_back(const Occurrences& occurrences);
  // Adds the count of `occurrences` to the last ones added when they are of
  // the same page (their is_new the same); false, adding nothing, otherwise.
  bool AddToLast(const Occurrences& occurrences);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Iterator begin() const { return Iterator(bytes_.data(), bytes_.data() + bytes_.size()); }
  Iterator end() const {
    const uint8_t* end = bytes_.data() + bytes_.size();
    return Iterator(end, end);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t size_ = 0;
  uint32_t last_page_ = 0;  // of the occurrences added last, or 0
  uint32_t last_count_ = 0;
  uint32_t last_at_ = 0;  // where they start in bytes_
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_OCCURRENCE_LIST_H_
