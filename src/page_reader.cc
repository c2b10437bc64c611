/*
 * Reads page files in parallel: helpers start in the constructor and claim batches of indices from
 * a shared counter, and Finish lends the calling thread to the same loop before joining them.
 * Results go into the slot of each index, so only the failure record needs the lock.
 */
#include "page_reader.h"

#include <algorithm>

#include "page_text.h"

namespace kestril {

PageFileReader::PageFileReader(FileSystem& fs, std::string source_dir, const FileList& files,
                               unsigned threads)
    : fs_(fs),
      source_dir_(std::move(source_dir)),
      files_(files),
      texts_(files.size()),
      permissions_(files.size()),
      needed_(files.size()) {
  // Four threads make three helpers, as the caller reads too in Finish; one or zero still gives
  // one helper.
  unsigned helpers = threads > 1 ? threads - 1 : 1;
  buffers_.resize(helpers);
  for (unsigned h = 0; h < helpers; ++h) {
    helpers_.emplace_back([this, h] { ReadUntilDone(buffers_[h]); });
  }
}

PageFileReader::~PageFileReader() {
  stopping_ = true;
  for (std::thread& helper : helpers_) helper.join();
}

void PageFileReader::Limit(size_t count) {
  if (count < needed_.load()) needed_ = count;
}

size_t PageFileReader::Finish() {
  std::string buffer;
  ReadUntilDone(buffer);
  for (std::thread& helper : helpers_) helper.join();
  helpers_.clear();
  // With 10 files needed and 5 the lowest failing index, this is 5: files 0 to 4 are ready,
  // because reading goes on below a known failure.
  return std::min(first_failure_.load(), needed_.load());
}

void PageFileReader::ReadUntilDone(std::string& buffer) {
  while (!stopping_.load(std::memory_order_relaxed)) {
    size_t begin = next_.fetch_add(kBatch);
    size_t end = std::min(begin + kBatch, needed_.load());
    if (begin >= end) return;
    for (size_t i = begin; i < end; ++i) {
      // One thread alone would have stopped at the first failure.
      if (i > first_failure_.load()) return;
      ReadEntry(i, buffer);
    }
  }
}

void PageFileReader::ReadEntry(size_t i, std::string& buffer) {
  Status status = fs_.ReadFile(source_dir_ + files_[i] + std::string(kPageExtension), &buffer,
                               &permissions_[i]);
  if (!status.ok()) {
    std::lock_guard<std::mutex> lock(failure_mutex_);
    // Threads can fail in any order; the lowest index wins.
    if (i < first_failure_.load()) {
      first_failure_ = i;
      failure_ = std::move(status);
    }
    return;
  }
  ConvertToPageText(buffer);
  texts_[i] = arena_->Store(buffer);
  done_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace kestril
