/*
 * Numbers candidate sets, and words paired with a set, by content. Both public calls hash their
 * input, pick a shard and go through KeyOf, which probes without the lock and takes the shard's
 * mutex only to add. A pair's record refers to its set by key and to its word through the shard's
 * own word table, which is used only under that mutex.
 */
#include "report/report_keys.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kestril {

namespace {

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

uint64_t HashOfBytes(const void* data, size_t size) {
  return std::hash<std::string_view>()(std::string_view(static_cast<const char*>(data), size));
}

}  // namespace

template <typename Record>
Record& ReportKeys::Records<Record>::Append() {
  size_t chunk = ChunkOf(size_);
  // Chunk 0 holds records 0 to 63, chunk 1 the next 128: record 64 is the first of chunk 1.
  // Growing never moves a record, so readers without the lock keep valid references.
  if (!chunks_[chunk]) chunks_[chunk] = std::make_unique<Record[]>(kFirstChunk << chunk);
  Record& record = chunks_[chunk][size_ - FirstOf(chunk)];
  ++size_;
  return record;
}

ReportKeys::ReportKeys() : shards_(std::make_unique<Shard[]>(kShards)) {}

ReportKeys::~ReportKeys() = default;

// In the shard `shard_index`: the record among `records` for which
// is_it(record) holds, found through `slots`, or else a new one that
// make(record, shard) fills in under the shard's lock.
template <typename Record, typename IsIt, typename Make>
uint32_t ReportKeys::KeyOf(size_t shard_index, uint64_t hash, PublishedSlots Shard::*slots,
                           Records<Record> Shard::*records, const IsIt& is_it, const Make& make) {
  Shard& shard = shards_[shard_index];
  uint32_t tag = TagOf(hash);
  PublishedSlots& table = shard.*slots;
  Records<Record>& kept = shard.*records;
  auto holds = [&](uint32_t index) { return is_it(kept[index]); };
  uint32_t index = table.Find(tag, holds);
  if (index == PublishedSlots::kNone) {
    MutexLock lock(&shard.mutex);
    index = table.Find(tag, holds);  // another thread may have added it since
    if (index == PublishedSlots::kNone) {
      index = static_cast<uint32_t>(kept.size());
      make(kept.Append(), shard);
      // Comes last: the slot lets other threads find the record, which must be complete by then.
      table.Add(tag, index, kept.size());
    }
  }
  // Record 5 of shard 3 gets key 5 * 64 + 3 = 323.
  return (index << kShardBits) | static_cast<uint32_t>(shard_index);
}

// Order and repeats count: {1, 2} and {2, 1} are different sets.
uint32_t ReportKeys::SetKey(std::span<const uint32_t> candidates, bool external) {
  uint64_t hash = (HashOfBytes(candidates.data(), candidates.size_bytes()) ^ external) * kMix;
  return KeyOf(
      hash & (kShards - 1), hash, &Shard::set_slots, &Shard::sets,
      [&](const SetRecord& set) {
        return set.external == external && std::equal(candidates.begin(), candidates.end(),
                                                      set.candidates.begin(), set.candidates.end());
      },
      [&](SetRecord& set, Shard&) {
        set.candidates.assign(candidates.begin(), candidates.end());
        set.external = external;
      });
}

uint32_t ReportKeys::WordKeyIn(Shard& shard, size_t shard_index, std::string_view word,
                               uint64_t word_hash) {
  uint32_t tag = TagOf(word_hash);
  // The probe runs here, under the lock this function requires.
  const std::string_view* words = shard.words.data();
  size_t at =
      FindTaggedSlot(shard.word_slots, tag, [&](uint32_t index) { return words[index] == word; });
  // Wraps around when the slot is empty; the branch below then replaces it.
  uint32_t index = shard.word_slots[at].number - 1;
  if (shard.word_slots[at].number == 0) {
    index = static_cast<uint32_t>(shard.words.size());
    shard.words.push_back(shard.word_store.Store(word));
    // May double the table, so `at` is not used afterwards.
    FillTaggedSlot(shard.word_slots, at, tag, index, shard.words.size());
  }
  return (index << kShardBits) | static_cast<uint32_t>(shard_index);
}

uint32_t ReportKeys::PairKey(std::string_view word, uint32_t set_key, std::string_view* kept) {
  uint64_t word_hash = HashOfBytes(word.data(), word.size()) * kMix;
  // Taken from the word alone, not from the pair's hash, so a word's pairs meet in one shard
  // whatever their sets.
  size_t shard_index = word_hash & (kShards - 1);
  uint64_t hash = (word_hash ^ (set_key * kMix)) * kMix;
  uint32_t key = KeyOf(
      shard_index, hash, &Shard::pair_slots, &Shard::pairs,
      [&](const PairRecord& pair) { return pair.set == set_key && pair.word == word; },
      [&](PairRecord& pair, Shard& shard) NO_THREAD_SAFETY_ANALYSIS {
        // Made under the shard's lock, which KeyOf holds.
        pair.word_key = WordKeyIn(shard, shard_index, word, word_hash);
        // The shard's copy, since the caller's bytes may not outlive the call.
        pair.word = shard.words[pair.word_key >> kShardBits];
        pair.set = set_key;
      });
  if (kept) *kept = Word(key);
  return key;
}

}  // namespace kestril
