// The pages a report lists for one entry, packed: a large report holds
// millions of them.
#ifndef KESTRIL_REPORT_OCCURRENCE_LIST_H_
#define KESTRIL_REPORT_OCCURRENCE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <memory>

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
// byte each. A list may keep only its first few and count the rest.
class OccurrenceList {
 public:
  class Iterator {
   public:
    const Occurrences& operator*() const { return current_; }
    const Occurrences* operator->() const { return &current_; }
    Iterator& operator++() {
      at_ = next_;
      Read();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    friend class OccurrenceList;
    Iterator(const uint8_t* at, const uint8_t* end) : at_(at), end_(end) { Read(); }
    // Into current_ what starts at at_, unless at the end: most take a byte
    // a number.
    void Read() {
      if (at_ == end_) return;
      if ((at_[0] | at_[1]) < 0x80) {
        ReadShort(at_[0], 1);
        return;
      }
      // A page a few hundred on, as most are in a large report.
      if ((at_[1] | at_[2]) < 0x80) {
        ReadShort((at_[0] & 0x7Fu) | (uint32_t{at_[1]} << 7), 2);
        return;
      }
      ReadLong();
    }
    // What starts at at_: the zigzagged `step` in `step_size` bytes, then a
    // count in one byte.
    void ReadShort(uint32_t step, int step_size) {
      current_.page += (step & 1) ? ~(step >> 1) : step >> 1;
      uint8_t count = at_[step_size];
      current_.count = count >> 1;
      current_.is_new = count & 1;
      next_ = at_ + step_size + 1;
    }
    void ReadLong();

    const uint8_t* at_;
    const uint8_t* end_;
    const uint8_t* next_ = nullptr;  // where the one after current_ starts
    Occurrences current_;
  };

  // Most pages are less than a million from the page before, either way,
  // and most counts are small: such take two to four bytes, written here.
  void push_back(const Occurrences& occurrences) {
    int64_t step = int64_t{occurrences.page} - int64_t{last_page_};
    uint64_t zigzag = step >= 0 ? uint64_t(step) << 1 : (uint64_t(-step) << 1) - 1;
    if (zigzag >= (uint64_t{1} << 21) || occurrences.count >= 0x40 || used_ + 4 > capacity_ ||
        size_ >= limit_) {
      PushBackLong(occurrences);
      return;
    }
    uint8_t* at = bytes_.get() + used_;
    last_at_ = used_;
    size_t size = 1;
    if (zigzag >= 0x80) {
      at[0] = static_cast<uint8_t>(zigzag | 0x80);
      zigzag >>= 7;
      size = 2;
      if (zigzag >= 0x80) {
        at[1] = static_cast<uint8_t>(zigzag | 0x80);
        zigzag >>= 7;
        size = 3;
      }
    }
    at[size - 1] = static_cast<uint8_t>(zigzag);
    at[size] = static_cast<uint8_t>((occurrences.count << 1) | occurrences.is_new);
    used_ += static_cast<uint32_t>(size + 1);
    last_page_ = occurrences.page;
    last_count_ = occurrences.count;
    ++size_;
  }
  // Adds the count of `occurrences` to the last ones added when they are of
  // the same page (their is_new the same); false, adding nothing, otherwise.
  bool AddToLast(const Occurrences& occurrences) {
    if (size_ == 0 || occurrences.page != last_page_) return false;
    return size_ > limit_ || AddToLastPage(occurrences);  // counted only, or kept
  }
  // Keeps no more than the first `limit` occurrences (pages) added, and
  // only counts the others: size() counts them all, reading gives back the
  // first `limit`. For a report that shows no more; before anything is added.
  void KeepOnly(uint32_t limit) { limit_ = limit; }
  // Asks for the memory the next push_back writes to, changing nothing.
  void PrefetchEnd() const { __builtin_prefetch(bytes_.get() + used_, 1); }
  // How many were added, kept or only counted.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Iterator begin() const { return Iterator(bytes_.get(), bytes_.get() + used_); }
  Iterator end() const {
    const uint8_t* end = bytes_.get() + used_;
    return Iterator(end, end);
  }

 private:
  bool AddToLastPage(const Occurrences& occurrences);
  void PushBackLong(const Occurrences& occurrences);

  // Makes room for the most two numbers take after the bytes used.
  void Reserve() {
    if (used_ + 2 * kMostBytes > capacity_) Grow();
  }
  void Grow();
  static constexpr uint32_t kMostBytes = 10;  // of a number

  std::unique_ptr<uint8_t[]> bytes_;  // those past used_ are room to write into
  uint32_t capacity_ = 0;
  uint32_t used_ = 0;
  uint32_t size_ = 0;
  uint32_t last_page_ = 0;  // of the occurrences added last, or 0
  uint32_t last_count_ = 0;
  uint32_t last_at_ = 0;         // where they start in bytes_
  uint32_t limit_ = UINT32_MAX;  // of those kept
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_OCCURRENCE_LIST_H_
