#pragma once

#include "frontend_walk.h"

#include <string>
#include <vector>

namespace murmelo::packer {

// The C++ source that defines murmelo::assets::linkedAssetTable() for
// `assets`: compresses every asset, hashes the inline scripts of each .html
// document and lays out the perfect hash. Throws on duplicate paths.
std::string writeTableSource(const std::vector<SourceAsset>& assets);

}  // namespace murmelo::packer
