// Numbers for the words and candidate sets a report meets, given out by
// content to every thread that counts pages.
#ifndef KESTRIL_REPORT_REPORT_KEYS_H_
#define KESTRIL_REPORT_REPORT_KEYS_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "report/published_slots.h"
#include "report/tagged_slots.h"
#include "report/word_store.h"

namespace kestril {

// Gives each distinct set of candidates, and each distinct word with a set,
// a key of its own: the same key for the same content, whichever thread asks
// and in whatever order. The threads that count pages key the pairs they
// meet here, so that folding the pages into the report, one at a time in
// tree order, finds what each entry stands for by its key instead of
// looking its word and candidates up again. Keys are small numbers, of the
// order of the keys given, and say nothing about the order they were given
// in. Thread-safe: content keyed before is found without a lock. What a
// key stands for may be read on any thread that has
// the key from a call here, or from a thread that did (through a lock, an
// atomic or a thread's start), and stays where it is as long as the keys.
class ReportKeys {
 public:
  ReportKeys();
  ~ReportKeys();
  ReportKeys(const ReportKeys&) = delete;
  ReportKeys& operator=(const ReportKeys&) = delete;

  // The key of the set `candidates`: ItemList positions of tied pages, or
  // with `external`, entries of other documentation sets.
  uint32_t SetKey(std::span<const uint32_t> candidates, bool external);
  // The key of `word` with the set `set_key`; `*kept`, where given, is set
  // to the keys' copy of the word.
  uint32_t PairKey(std::string_view word, uint32_t set_key, std::string_view* kept = nullptr);

  // What a key from SetKey or PairKey stands for.
  std::span<const uint32_t> Candidates(uint32_t set_key) const { return Set(set_key).candidates; }
  bool IsExternal(uint32_t set_key) const { return Set(set_key).external; }
  std::string_view Word(uint32_t pair_key) const { return Pair(pair_key).word; }
  uint32_t SetOf(uint32_t pair_key) const { return Pair(pair_key).set; }
  // The key of the pair's word alone: pairs of the same word share it, and
  // one copy of the word, whatever their sets.
  uint32_t WordOf(uint32_t pair_key) const { return Pair(pair_key).word_key; }

 private:
  static constexpr unsigned kShardBits = 6;
  static constexpr size_t kShards = size_t{1} << kShardBits;

  struct SetRecord {
    std::vector<uint32_t> candidates;
    bool external = false;
  };
  struct PairRecord {
    std::string_view word;  // in its shard's words
    uint32_t set = 0;
    uint32_t word_key = 0;
  };

  // Records appended under their shard's lock and read anywhere after
  // (a record is published by the slot that numbers it): chunks that
  // double in size and never move.
  template <typename Record>
  class Records {
   public:
    size_t size() const { return size_; }
    Record& Append();
    const Record& operator[](size_t index) const {
      size_t chunk = ChunkOf(index);
      return chunks_[chunk][index - FirstOf(chunk)];
    }

   private:
    static size_t ChunkOf(size_t index) { return std::bit_width(index / kFirstChunk + 1) - 1; }
    static size_t FirstOf(size_t chunk) { return kFirstChunk * ((size_t{1} << chunk) - 1); }
    static constexpr size_t kFirstChunk = 64;
    static constexpr size_t kChunks = 26;  // room for over four billion records
    std::array<std::unique_ptr<Record[]>, kChunks> chunks_;
    size_t size_ = 0;
  };

  struct Shard {
    Mutex mutex;  // held to add
    // The records by hash, probed without the lock.
    PublishedSlots set_slots;
    PublishedSlots pair_slots;
    std::vector<TaggedSlot> word_slots GUARDED_BY(mutex) = std::vector<TaggedSlot>(64);
    Records<SetRecord> sets;    // appended to under mutex
    Records<PairRecord> pairs;  // appended to under mutex
    // The distinct words of the shard's pairs, each stored once.
    std::vector<std::string_view> words GUARDED_BY(mutex);
    WordStore word_store GUARDED_BY(mutex);
  };

  // A pair's shard is its word's, so that the pairs of a word share one
  // copy of it and one word key.
  template <typename Record, typename IsIt, typename Make>
  uint32_t KeyOf(size_t shard_index, uint64_t hash, PublishedSlots Shard::*slots,
                 Records<Record> Shard::*records, const IsIt& is_it, const Make& make);
  // The key of `word` in `shard`, stored there on first use; under its lock.
  static uint32_t WordKeyIn(Shard& shard, size_t shard_index, std::string_view word,
                            uint64_t word_hash) REQUIRES(shard.mutex);

  const SetRecord& Set(uint32_t key) const {
    return shards_[key & (kShards - 1)].sets[key >> kShardBits];
  }
  const PairRecord& Pair(uint32_t key) const {
    return shards_[key & (kShards - 1)].pairs[key >> kShardBits];
  }

  std::unique_ptr<Shard[]> shards_;
};

}  // namespace kestril

#endif  // KESTRIL_REPORT_REPORT_KEYS_H_
