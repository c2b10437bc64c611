// What each word of the current page became, by the word as written: the
// same word on the same page always resolves alike (the choice depends only
// on the page and the word), so it is resolved and its link built once, and
// every later occurrence copies the link.
#ifndef KESTRIL_LINKING_PAGE_WORD_MEMO_H_
#define KESTRIL_LINKING_PAGE_WORD_MEMO_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "linking/word_resolver.h"

namespace kestril {

// A hash of a word's bytes as written (case counts), read eight at a time.
uint64_t WordBytesHash(std::string_view word);

// Maps the words of one page to what they became. The words are kept as
// views: the page's text must outlive its turn. Not thread-safe: each thread
// keeps one of its own.
class PageWordMemo {
 public:
  struct Outcome {
    std::string_view word;  // as written, without its trailing full stop
    uint64_t hash = 0;      // WordBytesHash(word)
    Resolution resolution;
    bool ignored = false;     // a listed word: stays plain, counted as ignored
    uint32_t link_begin = 0;  // the link the word became in link_text(), empty when plain
    uint32_t link_end = 0;
    uint32_t report_entry = kNoEntry;  // the page report's entry of a tied word, once counted
  };
  static constexpr uint32_t kNoEntry = UINT32_MAX;

  // Forgets the words of the page before.
  void BeginPage();

  // What `word` became on this page, or nullptr when it is new here.
  Outcome* Find(std::string_view word, uint64_t hash);

  // Remembers `word` (not known yet) and returns its blank outcome, for the
  // caller to fill in; its link goes to the end of link_text(). A page with
  // very many distinct words starts afresh now and then, which bounds the
  // memory.
  Outcome& Add(std::string_view word, uint64_t hash);

  // Where the links of the outcomes are written.
  std::string& link_text() { return link_text_; }
  std::string_view LinkOf(const Outcome& outcome) const {
    return std::string_view(link_text_)
        .substr(outcome.link_begin, outcome.link_end - outcome.link_begin);
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr size_t kMaxOutcomes = 4096;
  static constexpr size_t kMaxLinkBytes = size_t{1} << 20;

  void Grow();

  std::vector<Outcome> outcomes_;
  // Indexes into outcomes_ by hash, open addressing; a power of two in size,
  // at most half full.
  std::vector<uint32_t> slots_ = std::vector<uint32_t>(256, kEmpty);
  std::vector<uint32_t> used_;  // the slots in use, to empty them for the next page
  std::string link_text_;
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_PAGE_WORD_MEMO_H_
