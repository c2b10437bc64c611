#include "linking/tie_sets.h"

namespace kestril {

const TieSet& TieSets::Intern(const std::vector<uint32_t>& tied, bool external) {
  // The pages' sets and the other sets' take the two halves of the shards.
  size_t shard_index = (NumbersHash()(tied) >> 17) % (kShards / 2) + (external ? kShards / 2 : 0);
  Shard& shard = shards_[shard_index];
  MutexLock lock(&shard.mutex);
  auto known = shard.sets.find(tied);
  if (known != shard.sets.end()) return known->second;
  auto set = std::make_shared<const std::vector<uint32_t>>(tied);
  return shard.sets.emplace(tied, std::move(set)).first->second;
}

}  // namespace kestril
