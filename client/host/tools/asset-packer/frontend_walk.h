#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murmelo::packer {

struct SourceAsset {
  std::string path;  // "/utils/urls.js"
  std::string bytes;
};

// Every file under `frontendDir` in path order, leaving out dotfiles and
// dot-folders and every folder named "tests". When `configJs` is given it
// becomes "/config.js", replacing the folder's own file.
// Throws std::runtime_error when the folder cannot be read.
std::vector<SourceAsset> collectFrontendAssets(const std::filesystem::path& frontendDir,
                                               const std::optional<std::string>& configJs);

}  // namespace murmelo::packer
