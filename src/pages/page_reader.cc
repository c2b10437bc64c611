/*
 * Reads page files in batches of consecutive entries, shared between helper threads and the thread
 * that calls Finish, and turns each into page text as it arrives. The threads claim entries
 * through one counter and share the index of the lowest failure. Each entry's results are written
 * without a lock by the one thread that claimed it, and joining the helpers in Finish is what
 * makes them readable.
 */
#include "pages/page_reader.h"

#include <algorithm>
#include <system_error>

#include "pages/page_text.h"

namespace kestril {

PageFileReader::PageFileReader(FileSystem& fs, std::string source_dir, const FileList& files,
                               unsigned threads)
    : fs_(fs),
      source_dir_(std::move(source_dir)),
      files_(files),
      texts_(files.size()),
      permissions_(files.size()),
      holds_page_text_(files.size()),
      ancestor_texts_(files.size()),
      needed_(files.size()) {
  unsigned helpers = threads > 1 ? threads - 1 : 0;
  // Sized before the first helper starts: each helper holds a reference to its element, which
  // later growth would move.
  batches_.resize(helpers);
  for (unsigned h = 0; h < helpers; ++h) {
    try {
      helpers_.emplace_back([this, h] { HelpRead(batches_[h]); });
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none: Finish reads what they leave
    }
  }
}

void PageFileReader::HelpRead(std::vector<FileToRead>& batch) {
  try {
    ReadUntilDone(batch);
  } catch (...) {
    stopping_ = true;
    MutexLock lock(&failure_mutex_);
    if (!helper_exception_) helper_exception_ = std::current_exception();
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
  std::vector<FileToRead> batch;
  try {
    ReadUntilDone(batch);
  } catch (...) {
    stopping_ = true;
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
    throw;
  }
  for (std::thread& helper : helpers_) helper.join();
  helpers_.clear();
  std::exception_ptr helper_exception;
  {
    MutexLock lock(&failure_mutex_);
    helper_exception = helper_exception_;
  }
  // A helper that threw may have left claimed entries unread, so no count is returned.
  if (helper_exception) std::rethrow_exception(helper_exception);
  return std::min(first_failure_.load(), needed_.load());
}

void PageFileReader::ReadUntilDone(std::vector<FileToRead>& batch) {
  while (!stopping_.load(std::memory_order_relaxed)) {
    size_t begin = next_.fetch_add(kBatch);
    size_t end = std::min(begin + kBatch, needed_.load());
    // One thread alone would have stopped at the first failure.
    size_t failure = first_failure_.load();
    // Entries below the failure are still read, as one of them may fail too. With a failure at 37,
    // a thread taking 32 to 63 stops after 37, and one starting at 64 returns.
    if (failure < end) end = failure + 1;
    if (begin >= end) return;
    ReadBatch(begin, end, batch);
  }
}

void PageFileReader::ReadBatch(size_t begin, size_t end, std::vector<FileToRead>& batch) {
  // The strings of the batch keep their memory from one batch to the next.
  batch.resize(end - begin);
  for (size_t i = begin; i < end; ++i) {
    batch[i - begin].path.assign(source_dir_).append(files_[i]).append(kPageExtension);
  }
  fs_.ReadFiles(batch);
  for (size_t i = begin; i < end; ++i) StoreEntry(i, batch[i - begin]);
}

void PageFileReader::StoreEntry(size_t i, FileToRead& file) {
  if (!file.status.ok()) {
    MutexLock lock(&failure_mutex_);
    // Failures arrive in any order and the lowest index wins: 37 replaces 90, but 90 does not
    // replace 37.
    if (i < first_failure_.load()) {
      first_failure_ = i;
      failure_ = std::move(file.status);
    }
    return;
  }
  permissions_[i] = file.permissions;
  holds_page_text_[i] = ConvertToPageText(file.contents);
  // The views must point into the arena, as the next batch reuses file.contents.
  texts_[i] = arena_->Store(file.contents);
  // Searched now, while the text is in the cache, rather than read from
  // memory once more.
  ancestor_texts_[i] = AncestorNameText(texts_[i]);
  done_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace kestril
