#pragma once
// Hash of an asset path, shared by the packer (which builds the perfect hash
// at packaging time) and the host (which looks paths up). Both sides must use
// exactly this function, so it lives in one header without dependencies.

#include <cstdint>
#include <string_view>

namespace murmelo::assets {

constexpr std::uint64_t assetPathHash(std::string_view path, std::uint64_t seed) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (const char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  // Final mix so that nearby seeds give unrelated slots.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb53ca34e495ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace murmelo::assets
