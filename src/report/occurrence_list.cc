#include "report/occurrence_list.h"

namespace kestril {

namespace {

// Seven bits a byte, the lowest first; the top bit says another follows.
// Returns the end of what it wrote at `out`.
uint8_t* WriteVarint(uint8_t* out, uint64_t value) {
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
void OccurrenceList::push_back(const Occurrences& occurrences) {
  int64_t step = int64_t{occurrences.page} - int64_t{last_page_};
  uint64_t page = step >= 0 ? uint64_t(step) << 1 : (uint64_t(-step) << 1) - 1;
  uint64_t count = (uint64_t{occurrences.count} << 1) | occurrences.is_new;
  last_at_ = static_cast<uint32_t>(bytes_.size());
  last_page_ = occurrences.page;
  last_count_ = occurrences.count;
  ++size_;
  // Most take a byte each.
  if ((page | count) < 0x80) {
    bytes_.push_back(static_cast<uint8_t>(page));
    bytes_.push_back(static_cast<uint8_t>(count));
    return;
  }
  uint8_t encoded[2 * 10];
  uint8_t* end = WriteVarint(WriteVarint(encoded, page), count);
  bytes_.insert(bytes_.end(), encoded, end);
}

bool OccurrenceList::AddToLast(const Occurrences& occurrences) {
  if (size_ == 0 || occurrences.page != last_page_) return false;
  const uint8_t* at = bytes_.data() + last_at_;
  uint64_t page = ReadVarint(at);
  Occurrences sum = occurrences;  // the step from the page before stays
  sum.count = last_count_ + occurrences.count;
  bytes_.resize(last_at_);
  uint8_t encoded[2 * 10];
  uint8_t* end = WriteVarint(WriteVarint(encoded, page), (uint64_t{sum.count} << 1) | sum.is_new);
  bytes_.insert(bytes_.end(), encoded, end);
  last_count_ = sum.count;
  return true;
}

OccurrenceList::Iterator& OccurrenceList::Iterator::operator++() {
  at_ = next_;
  Read();
  return *this;
}

void OccurrenceList::Iterator::Read() {
  if (at_ == end_) return;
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
