// Reading the page files, begun as soon as their names are known.
#ifndef KESTRIL_PAGES_PAGE_READER_H_
#define KESTRIL_PAGES_PAGE_READER_H_

#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/status.h"
#include "os/file_system.h"
#include "pages/page_names.h"
#include "pages/text_arena.h"

namespace kestril {

// Reads the page file of every FileList entry, in FileList order, into page
// text (see ConvertToPageText) on helper threads, while the caller builds the
// tree and the index; with one thread, Finish reads them all. FileList order is tree order, so
// entry i is the page with TreeIndex i.
class PageFileReader {
 public:
  // Starts reading `source_dir` + entry + ".htm" for each entry of `files`,
  // which must outlive the reader, on `threads` - 1 helpers.
  PageFileReader(FileSystem& fs, std::string source_dir, const FileList& files, unsigned threads);
  // Stops the helpers; files not read by then are not read.
  ~PageFileReader();
  PageFileReader(const PageFileReader&) = delete;
  PageFileReader& operator=(const PageFileReader&) = delete;

  // Only the first `count` entries are needed; the others are left unread.
  void Limit(size_t count);

  // Files read so far; it only grows.
  const std::atomic<size_t>& done() const { return done_; }

  // Reads along with the helpers until every needed file up to the first
  // that fails has been read, and returns the index of that failing entry,
  // or the needed count when none fails. Out of memory on any thread is
  // thrown here, once the helpers have stopped.
  size_t Finish();

  // After Finish: what reading entry `i` gave.
  // Of the failing entry; read once Finish has joined the helpers.
  const Status& failure() const NO_THREAD_SAFETY_ANALYSIS { return failure_; }
  std::string_view text(size_t i) const { return texts_[i]; }
  Permissions permissions(size_t i) const { return permissions_[i]; }
  // True when file `i` held exactly text(i) and one CR LF after it.
  bool holds_page_text(size_t i) const { return holds_page_text_[i] != 0; }
  // AncestorNameText(text(i)), found while the text was at hand.
  std::optional<std::string_view> ancestor_text(size_t i) const { return ancestor_texts_[i]; }

  // After Finish: the memory that holds the texts.
  std::unique_ptr<TextArena> TakeTexts() { return std::move(arena_); }

 private:
  // Entries a thread takes at a time, read as one batch of files.
  static constexpr size_t kBatch = 32;

  void ReadUntilDone(std::vector<FileToRead>& batch);
  // A helper's ReadUntilDone, keeping what it throws for Finish.
  void HelpRead(std::vector<FileToRead>& batch);
  void ReadBatch(size_t begin, size_t end, std::vector<FileToRead>& batch);
  void StoreEntry(size_t i, FileToRead& file);

  FileSystem& fs_;
  const std::string source_dir_;
  const FileList& files_;
  std::unique_ptr<TextArena> arena_ = std::make_unique<TextArena>();
  std::vector<std::string_view> texts_;                          // by entry
  std::vector<Permissions> permissions_;                         // by entry
  std::vector<uint8_t> holds_page_text_;                         // by entry
  std::vector<std::optional<std::string_view>> ancestor_texts_;  // by entry
  std::atomic<size_t> next_{0};  // the first entry no thread has taken
  std::atomic<size_t> needed_;   // entries that are pages
  std::atomic<size_t> first_failure_{std::numeric_limits<size_t>::max()};
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> done_{0};
  Mutex failure_mutex_;
  Status failure_ GUARDED_BY(failure_mutex_);                       // of first_failure_
  std::exception_ptr helper_exception_ GUARDED_BY(failure_mutex_);  // the first a helper threw
  std::vector<std::vector<FileToRead>> batches_;  // one per helper, kept between batches
  std::vector<std::thread> helpers_;
};

}  // namespace kestril

#endif  // KESTRIL_PAGES_PAGE_READER_H_
