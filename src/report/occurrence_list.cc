#include "report/occurrence_list.h"

#include <algorithm>
#include <cstring>

namespace kestril {

namespace {

// Seven bits a byte, the lowest first; the top bit says another follows.
// Returns the end of what it wrote at `out`.
uint8_t* WriteVarint(uint8_t* out, uint64_t value) {
  if (value < 0x80) {
    *out = static_cast<uint8_t>(value);
    return out + 1;
  }
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
}

uint64_t ReadVarint(const uint8_t*& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    uint8_t byte = *at++;
    value |= uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

// A page is told by its distance from the page before, zigzagged so that a
// short step back is as small as a short step forward: 2d for d >= 0,
// -2d - 1 for d < 0.
void OccurrenceList::PushBackLong(const Occurrences& occurrences) {
  if (size_ >= limit_) {
    last_page_ = occurrences.page;  // for AddToLast; no step is taken from it
    ++size_;
    return;
  }
  int64_t step = int64_t{occurrences.page} - int64_t{last_page_};
  uint64_t page = step >= 0 ? uint64_t(step) << 1 : (uint64_t(-step) << 1) - 1;
  Reserve();
  last_at_ = used_;
  uint8_t* at = bytes_.get() + used_;
  uint8_t* end =
      WriteVarint(WriteVarint(at, page), (uint64_t{occurrences.count} << 1) | occurrences.is_new);
  used_ += static_cast<uint32_t>(end - at);
  last_page_ = occurrences.page;
  last_count_ = occurrences.count;
  ++size_;
}

bool OccurrenceList::AddToLastPage(const Occurrences& occurrences) {
  // The count may take more bytes than it did, and the page was written
  // where the room it needed then was all there was.
  if (last_at_ + 2 * kMostBytes > capacity_) Grow();
  uint8_t* at = bytes_.get() + last_at_;
  const uint8_t* count = at;
  uint64_t page = ReadVarint(count);  // the step from the page before stays
  last_count_ += occurrences.count;
  uint8_t* end =
      WriteVarint(WriteVarint(at, page), (uint64_t{last_count_} << 1) | occurrences.is_new);
  used_ = static_cast<uint32_t>(end - bytes_.get());
  return true;
}

// Grows by half at least: a large report holds thousands of lists, most of
// them short. The room is left as it comes: only bytes written are read.
void OccurrenceList::Grow() {
  uint32_t capacity = std::max(used_ + 2 * kMostBytes, capacity_ + capacity_ / 2);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[capacity]);
  if (used_ != 0) std::memcpy(bytes.get(), bytes_.get(), used_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

void OccurrenceList::Iterator::ReadLong() {
  const uint8_t* at = at_;
  uint64_t step = ReadVarint(at);
  uint64_t count = ReadVarint(at);
  int64_t distance =
      (step & 1) ? -static_cast<int64_t>((step + 1) >> 1) : static_cast<int64_t>(step >> 1);
  current_.page = static_cast<uint32_t>(int64_t{current_.page} + distance);
  current_.count = static_cast<uint32_t>(count >> 1) & 0x7FFFFFFFu;
  current_.is_new = static_cast<uint32_t>(count & 1);
  next_ = at;
}

}  // namespace kestril
