/*
 * Builds a minimal perfect hash over the asset paths with hash-and-displace. Keys are spread into
 * buckets by the seed-0 hash, and the largest buckets are placed first. For each bucket, tryLayout
 * searches seeds from 1 upward until every member lands in a free slot with no two members sharing
 * one. There is exactly one slot per key, and the lookup needs both the per-bucket seeds and
 * assetPathHash.
 */
#include "perfect_hash.h"

#include "assets/asset_hash.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace murmelo::packer {
namespace {

constexpr std::uint32_t kSeedLimit = 1u << 24;

bool tryLayout(const std::vector<std::string>& keys, std::size_t bucketCount, PerfectHash& result) {
  const std::size_t slotCount = keys.size();
  std::vector<std::vector<std::size_t>> buckets(bucketCount);
  for (std::size_t k = 0; k < keys.size(); ++k) buckets[assets::assetPathHash(keys[k], 0) % bucketCount].push_back(k);

  std::vector<std::size_t> order(bucketCount);
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps equal-sized buckets in index order, so the layout is deterministic.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  result.seeds.assign(bucketCount, 0);
  result.slotOfKey.assign(keys.size(), 0);
  std::vector<bool> taken(slotCount, false);
  std::vector<std::size_t> candidateSlots;
  for (const std::size_t b : order) {
    const auto& members = buckets[b];
    // Buckets are sorted by size, so the first empty one means every remaining bucket is empty.
    if (members.empty()) break;
    bool placed = false;
    for (std::uint32_t seed = 1; seed < kSeedLimit && !placed; ++seed) {
      candidateSlots.clear();
      for (const std::size_t k : members) {
        const std::size_t slot = assets::assetPathHash(keys[k], seed) % slotCount;
        // A member that collides with a taken slot or with a sibling aborts this seed. Two
        // identical keys always collide, so duplicates can never be placed.
        if (taken[slot] || std::find(candidateSlots.begin(), candidateSlots.end(), slot) != candidateSlots.end()) break;
        candidateSlots.push_back(slot);
      }
      if (candidateSlots.size() != members.size()) continue;
      for (std::size_t m = 0; m < members.size(); ++m) {
        taken[candidateSlots[m]] = true;
        result.slotOfKey[members[m]] = candidateSlots[m];
      }
      result.seeds[b] = seed;
      placed = true;
    }
    // One bucket that cannot be placed fails the whole layout; result is reassigned on the next
    // try.
    if (!placed) return false;
  }
  return true;
}

}  // namespace

PerfectHash buildPerfectHash(const std::vector<std::string>& keys) {
  if (keys.empty()) throw std::runtime_error("no keys to hash");
  PerfectHash result;
  // About four keys per bucket keeps the seed search short; more buckets
  // if a layout is not found.
  for (std::size_t bucketCount = keys.size() / 4 + 1; bucketCount <= keys.size() * 2; bucketCount *= 2) {
    if (tryLayout(keys, bucketCount, result)) return result;
  }
  throw std::runtime_error("no perfect hash layout found");
}

}  // namespace murmelo::packer
