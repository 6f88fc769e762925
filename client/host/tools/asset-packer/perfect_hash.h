#pragma once
// Builds the minimal perfect hash the host's AssetTable::find reads: keys go
// to buckets by assetPathHash(key, 0); each bucket gets a seed under which
// its keys land on free slots, assetPathHash(key, seed) % keyCount.

#include <cstdint>
#include <string>
#include <vector>

namespace murmelo::packer {

struct PerfectHash {
  std::vector<std::uint32_t> seeds;    // one per bucket
  std::vector<std::size_t> slotOfKey;  // slot of keys[i]
};

// Keys must be distinct and non-empty in number. Throws std::runtime_error
// if no layout is found (practically impossible for distinct keys).
PerfectHash buildPerfectHash(const std::vector<std::string>& keys);

}  // namespace murmelo::packer
