/*
 * Looks paths up in a two-level perfect hash: the unseeded hash picks a bucket, and that bucket's
 * seed rehashes the path to a slot.
 */
#include "assets/asset_table.h"

#include "assets/asset_hash.h"

namespace murmelo::assets {

const PackedAsset* AssetTable::find(std::string_view path) const noexcept {
  if (assets.empty() || seeds.empty()) return nullptr;
  const auto bucket = assetPathHash(path, 0) % seeds.size();
  const auto slot = assetPathHash(path, seeds[bucket]) % assets.size();
  const PackedAsset& candidate = assets[slot];
  // Every path lands in some slot, so an unknown path is rejected only by this comparison.
  return candidate.path == path ? &candidate : nullptr;
}

}  // namespace murmelo::assets
