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
  if (!chunks_[chunk]) chunks_[chunk] = std::make_unique<Record[]>(kFirstChunk << chunk);
  Record& record = chunks_[chunk][size_ - FirstOf(chunk)];
  ++size_;
  return record;
}

ReportKeys::ReportKeys() : shards_(std::make_unique<Shard[]>(kShards)) {}

ReportKeys::~ReportKeys() = default;

uint32_t ReportKeys::SetKey(std::span<const uint32_t> candidates, bool external) {
  uint64_t hash = (HashOfBytes(candidates.data(), candidates.size_bytes()) ^ external) * kMix;
  size_t shard_index = hash & (kShards - 1);
  Shard& shard = shards_[shard_index];
  uint32_t tag = TagOf(hash);
  MutexLock lock(&shard.mutex);
  size_t at = FindTaggedSlot(shard.set_slots, tag, [&](uint32_t index) {
    const SetRecord& set = shard.sets[index];
    return set.external == external && std::equal(candidates.begin(), candidates.end(),
                                                  set.candidates.begin(), set.candidates.end());
  });
  uint32_t index = shard.set_slots[at].number - 1;
  if (shard.set_slots[at].number == 0) {
    index = static_cast<uint32_t>(shard.sets.size());
    SetRecord& set = shard.sets.Append();
    set.candidates.assign(candidates.begin(), candidates.end());
    set.external = external;
    FillTaggedSlot(shard.set_slots, at, tag, index, shard.sets.size());
  }
  return (index << kShardBits) | static_cast<uint32_t>(shard_index);
}

uint32_t ReportKeys::PairKey(std::string_view word, uint32_t set_key, std::string_view* kept) {
  uint64_t hash = (HashOfBytes(word.data(), word.size()) ^ (set_key * kMix)) * kMix;
  size_t shard_index = hash & (kShards - 1);
  Shard& shard = shards_[shard_index];
  uint32_t tag = TagOf(hash);
  MutexLock lock(&shard.mutex);
  size_t at = FindTaggedSlot(shard.pair_slots, tag, [&](uint32_t index) {
    const PairRecord& pair = shard.pairs[index];
    return pair.set == set_key && pair.word == word;
  });
  uint32_t index = shard.pair_slots[at].number - 1;
  if (shard.pair_slots[at].number == 0) {
    index = static_cast<uint32_t>(shard.pairs.size());
    PairRecord& pair = shard.pairs.Append();
    pair.word = shard.words.Store(word);
    pair.set = set_key;
    FillTaggedSlot(shard.pair_slots, at, tag, index, shard.pairs.size());
  }
  if (kept) *kept = shard.pairs[index].word;
  return (index << kShardBits) | static_cast<uint32_t>(shard_index);
}

}  // namespace kestril
