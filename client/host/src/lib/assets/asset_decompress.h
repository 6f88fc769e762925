#pragma once

#include "assets/asset_table.h"

#include <QByteArray>

#include <optional>

namespace murmelo::assets {

// The asset's original bytes; nothing when the packed data is damaged or
// does not decode to the recorded size.
std::optional<QByteArray> decompressAsset(const AssetTable& table, const PackedAsset& asset);

}  // namespace murmelo::assets
