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

// The high half of a hash, which also says where its probe starts.
uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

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
  size_t mask = shard.set_slots.size() - 1;
  size_t at = tag & mask;
  for (; shard.set_slots[at].number != 0; at = (at + 1) & mask) {
    const Slot& known = shard.set_slots[at];
    if (known.tag != tag) continue;
    const SetRecord& set = shard.sets[known.number - 1];
    if (set.external == external && std::equal(candidates.begin(), candidates.end(),
                                               set.candidates.begin(), set.candidates.end())) {
      return static_cast<uint32_t>(((known.number - 1) << kShardBits) | shard_index);
    }
  }
  size_t index = shard.sets.size();
  SetRecord& set = shard.sets.Append();
  set.candidates.assign(candidates.begin(), candidates.end());
  set.external = external;
  shard.set_slots[at] = Slot{tag, static_cast<uint32_t>(index + 1)};
  if (2 * shard.sets.size() > shard.set_slots.size()) Grow(shard.set_slots);
  return static_cast<uint32_t>((index << kShardBits) | shard_index);
}

uint32_t ReportKeys::PairKey(std::string_view word, uint32_t set_key, std::string_view* kept) {
  uint64_t hash = (HashOfBytes(word.data(), word.size()) ^ (set_key * kMix)) * kMix;
  size_t shard_index = hash & (kShards - 1);
  Shard& shard = shards_[shard_index];
  uint32_t tag = TagOf(hash);
  MutexLock lock(&shard.mutex);
  size_t mask = shard.pair_slots.size() - 1;
  size_t at = tag & mask;
  for (; shard.pair_slots[at].number != 0; at = (at + 1) & mask) {
    const Slot& known = shard.pair_slots[at];
    if (known.tag != tag) continue;
    const PairRecord& pair = shard.pairs[known.number - 1];
    if (pair.set == set_key && pair.word == word) {
      if (kept) *kept = pair.word;
      return static_cast<uint32_t>(((known.number - 1) << kShardBits) | shard_index);
    }
  }
  size_t index = shard.pairs.size();
  PairRecord& pair = shard.pairs.Append();
  pair.word = shard.words.Store(word);
  pair.set = set_key;
  if (kept) *kept = pair.word;
  shard.pair_slots[at] = Slot{tag, static_cast<uint32_t>(index + 1)};
  if (2 * shard.pairs.size() > shard.pair_slots.size()) Grow(shard.pair_slots);
  return static_cast<uint32_t>((index << kShardBits) | shard_index);
}

void ReportKeys::Grow(std::vector<Slot>& slots) {
  std::vector<Slot> old = std::move(slots);
  slots.assign(2 * old.size(), Slot());
  size_t mask = slots.size() - 1;
  for (const Slot& known : old) {
    if (known.number == 0) continue;
    size_t at = known.tag & mask;
    while (slots[at].number != 0) at = (at + 1) & mask;
    slots[at] = known;
  }
}

}  // namespace kestril
