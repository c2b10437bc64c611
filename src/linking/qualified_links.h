// What the qualified words one thread has met linked to, across its pages.
#ifndef KESTRIL_LINKING_QUALIFIED_LINKS_H_
#define KESTRIL_LINKING_QUALIFIED_LINKS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/large_allocator.h"

namespace kestril {

class TFileItem;
struct NameRun;

// A word with a dotted qualifier resolves alike on every page but the pages
// of its own name, so what it became is kept by the word as written: its
// name's run, the page it links to, whether the best score was shared, and
// the opening tag of its link. A word met again finds all of it in one place,
// with no folding, name lookup or tag building. Holds at most kMaxWords or
// kMaxBytes; past either it starts afresh, which bounds its memory. Not
// thread-safe: each thread keeps one of its own.
class QualifiedLinks {
 public:
  static constexpr size_t kMaxWords = size_t{1} << 20;
  static constexpr size_t kMaxBytes = size_t{64} << 20;
  // A word whose link takes more than this (with a few bytes more) is never
  // kept.
  static constexpr size_t kBlockBytes = size_t{8} << 20;

  QualifiedLinks() = default;
  ~QualifiedLinks();
  QualifiedLinks(const QualifiedLinks&) = delete;
  QualifiedLinks& operator=(const QualifiedLinks&) = delete;

  struct Link {
    const NameRun* run = nullptr;       // the run of the word's last segment
    const TFileItem* target = nullptr;  // the page linked to, or nullptr
    bool tied = false;                  // several candidates shared the best score
    std::string_view head;              // the link's opening tag; empty without a target
    uint32_t accounted = kNone;         // see SetAccounted; ignored by Keep
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  // What `word` became when it was kept, or false. `key` is any hash of the
  // word's bytes, the same for the same bytes. The head stays good until the
  // next Keep. Sets `number` to the kept word's number.
  bool Find(std::string_view word, uint64_t key, Link& link, uint32_t& number);
  // Whether the page before looked up so many words that it paid to ask
  // for them early (PrefetchSlot, PrefetchWord).
  bool Busy() const { return finds_on_page_before_ >= kBusyFinds; }
  // Starts counting the lookups of the next page.
  void BeginPage() {
    finds_on_page_before_ = finds_;
    finds_ = 0;
  }

  // Ask for what Find(word, key) reads first, its slot, and then, once that
  // is at hand, for the kept word it names, so that Find finds both in the
  // cache. Change nothing.
  void PrefetchSlot(uint64_t key) const;
  void PrefetchWord(uint64_t key) const;

  // Keeps `link` (its head copied) for `word`, which Find did not know, and
  // returns its number, or kNone when it is too large to keep.
  uint32_t Keep(std::string_view word, uint64_t key, const Link& link);

  // Records for the kept word `number` what a report's accounting numbered
  // it as, which Find gives back from then on: if it is the word Find found
  // or Keep kept last, whose bytes are at hand; else nothing, as this only
  // spares the accounting a lookup.
  void SetAccounted(uint32_t number, uint32_t accounted);

 private:
  // A kept word in bytes_: this header, the word, then the head.
  struct Header {
    const NameRun* run;
    const TFileItem* target;
    uint32_t word_size;
    uint32_t head_size : 31;
    uint32_t tied : 1;
    uint32_t number;
    uint32_t accounted;
  };

  static constexpr uint32_t kBusyFinds = 16;

  // Where the kept word of a slot starts.
  const char* KeptAt(uint64_t slot) const;
  void Grow();
  void Clear();

  // Open addressing, a power of two in size, at most half full: the key's
  // upper half above the cache lines the kept word spans (at most 31) and
  // its place plus one, 0 when empty. A place is a block's number above the
  // offset in that block.
  LargeVector<uint64_t> slots_;
  size_t words_ = 0;
  // Each kBlockBytes, on huge pages where the system offers them: a page's
  // first touch costs the system far more than filling it.
  std::vector<char*> blocks_;
  size_t block_used_ = 0;  // of the last block
  char* last_ = nullptr;   // the header of the word found or kept last
  uint32_t finds_ = 0;     // on this page
  uint32_t finds_on_page_before_ = 0;
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_QUALIFIED_LINKS_H_
