// What each word of the current page became, by the word as written: the
// same word on the same page always resolves alike (the choice depends only
// on the page and the word), so it is resolved and its link built once, and
// every later occurrence copies the link.
#ifndef KESTRIL_LINKING_PAGE_WORD_MEMO_H_
#define KESTRIL_LINKING_PAGE_WORD_MEMO_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "linking/word_resolver.h"
#include "linking/words.h"

namespace kestril {

// A hash of a word's bytes as written (case counts), read eight at a time.
uint64_t WordBytesHash(std::string_view word);

// A hash of a word's bytes as written, mostly from what finding it computed
// already: the case-blind hash of its last segment, its length and first
// byte, and, only for a word with a qualifier, the qualifier's bytes. Words
// that differ only in the case of later letters share it.
inline uint64_t WordKey(const ScannedWord& word) {
  uint64_t key = word.last_hash ^ (word.core.size() * 0x9E3779B97F4A7C15ull);
  if (!word.core.empty()) key += static_cast<unsigned char>(word.core[0]);
  if (word.last_dot != std::string_view::npos && word.last_dot != 0) {
    key ^= WordBytesHash(word.core.substr(0, word.last_dot));
  }
  return key;
}

// Maps the words of one page to what they became. The words are kept as
// views: the page's text must outlive its turn. Not thread-safe: each thread
// keeps one of its own.
class PageWordMemo {
 public:
  struct Outcome {
    std::string_view word;  // as written, without its trailing full stop
    uint64_t hash = 0;      // the hash it was found by
    Resolution resolution;
    bool ignored = false;              // a listed word: stays plain, counted as ignored
    uint32_t link_size = 0;            // the size of the link the word became, 0 when plain
    size_t link_begin = 0;             // where that link stands in the page's output
    uint32_t report_entry = kNoEntry;  // the page report's entry of a tied word, once counted
    uint32_t slot = 0;                 // where the memo keeps it
    uint32_t met_again = 0;            // times met again, for the caller to count and clear
  };
  static constexpr uint32_t kNoEntry = UINT32_MAX;

  // Forgets the words of the page before.
  void BeginPage();

  // What `word` became on this page, or, when it is new here, a blank
  // outcome remembered for it (`fresh` set), for the caller to fill in.
  // `hash` is any hash of the word's bytes, the same for the same bytes. A
  // page with very many distinct words starts afresh now and then, which
  // bounds the memory: `before_forgetting` is then handed the outcomes that
  // are about to be forgotten.
  template <typename BeforeForgetting>
  Outcome& Find(std::string_view word, uint64_t hash, bool& fresh,
                BeforeForgetting&& before_forgetting) {
    uint64_t check = hash >> 32;
    size_t slot = hash & mask_;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask_) {
      if (slots_[slot] >> 32 != check) continue;
      Outcome& outcome = outcomes_[static_cast<uint32_t>(slots_[slot]) - 1];
      if (outcome.word == word) {
        fresh = false;
        return outcome;
      }
    }
    fresh = true;
    if (2 * outcomes_.size() + 2 > slots_.size()) {
      if (outcomes_.size() >= kMaxOutcomes) before_forgetting(std::span<Outcome>(outcomes_));
      return AddAfterMaking(word, hash);
    }
    slots_[slot] = (hash >> 32 << 32) | (outcomes_.size() + 1);
    return outcomes_.emplace_back(
        Outcome{word, hash, {}, false, 0, 0, kNoEntry, static_cast<uint32_t>(slot), 0});
  }
  Outcome& Find(std::string_view word, uint64_t hash, bool& fresh) {
    return Find(word, hash, fresh, [](std::span<Outcome>) {});
  }

  // The words of this page since it began or last started afresh.
  std::span<Outcome> outcomes() { return outcomes_; }

 private:
  static constexpr size_t kMaxOutcomes = 4096;

  // Remembers `word` once the table has room: a larger table, or, past the
  // bound, an empty one.
  Outcome& AddAfterMaking(std::string_view word, uint64_t hash);
  void Grow();
  size_t SlotOf(uint64_t hash) const;

  // Outcomes in the order the words came.
  std::vector<Outcome> outcomes_;
  // By hash, open addressing, a power of two in size and at most half full:
  // the hash's upper half above the outcome's index plus one, 0 when empty.
  std::vector<uint64_t> slots_ = std::vector<uint64_t>(256, 0);
  size_t mask_ = 255;
};

}  // namespace kestril

#endif  // KESTRIL_LINKING_PAGE_WORD_MEMO_H_
