#pragma once
// The page's assets as the packer lays them out in the generated source:
// brotli-compressed bytes in one blob, and a minimal perfect hash over the
// paths (bucket seeds; the assets are stored in slot order).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace murmelo::assets {

struct PackedAsset {
  std::string_view path;  // with leading '/', e.g. "/index.html"
  std::size_t offset;     // into AssetTable::blob
  std::size_t packedSize;
  std::size_t originalSize;
  // Inline-script hashes of a page document, each as "sha256-<base64>".
  std::span<const std::string_view> inlineScriptHashes;
};

struct AssetTable {
  const char* blob = nullptr;
  std::span<const PackedAsset> assets;   // slot order
  std::span<const std::uint32_t> seeds;  // one per bucket

  // Exact lookup; nullptr when the path is not in the table.
  const PackedAsset* find(std::string_view path) const noexcept;

  std::span<const std::byte> packedBytes(const PackedAsset& asset) const noexcept {
    return {reinterpret_cast<const std::byte*>(blob) + asset.offset, asset.packedSize};
  }
};

// The table generated for the binary this code is linked into.
const AssetTable& linkedAssetTable();

}  // namespace murmelo::assets
