#pragma once
// Maps a request path of the page's origin to an asset of the table. Any
// in-page address that names no asset ends at the index page, so that the
// page loads whatever address the web view was sent to.

#include "assets/asset_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelo::assets {

inline constexpr std::string_view kIndexPage = "/index.html";

struct ResolvedAsset {
  std::string path;  // the table path that answered, e.g. "/index.html"
  const PackedAsset* asset = nullptr;
};

// Percent-decodes a URL path. Malformed escapes are kept as they stand.
std::string percentDecode(std::string_view encoded);

// Resolves `requestPath` (still percent-encoded, as in the URL) against
// `table`. Every fallback taken appends one line to `fallbackLog` (if given).
// Returns nothing only when even the index page is missing.
std::optional<ResolvedAsset> resolveAssetPath(const AssetTable& table, std::string_view requestPath,
                                              std::vector<std::string>* fallbackLog);

// The same against the table linked into the binary.
std::optional<ResolvedAsset> resolveAssetPath(std::string_view requestPath, std::vector<std::string>* fallbackLog);

}  // namespace murmelo::assets
