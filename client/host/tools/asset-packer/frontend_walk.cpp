/*
 * Walks the page folder recursively, following directory symlinks, and turns each kept regular
 * file into a SourceAsset. An asset's path is the file's path relative to the folder, with a
 * leading slash and forward slashes.
 */
#include "frontend_walk.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace murmelo::packer {
namespace fs = std::filesystem;
namespace {

std::string readWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Open and read failures both throw, with the file's path in the message.
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  return bytes;
}

bool isLeftOut(const fs::path& name, bool isDirectory) {
  const std::string text = name.string();
  // Dot names are left out at any depth and for files as well as folders; "tests" is left out only
  // when it is a folder.
  return text.starts_with('.') || (isDirectory && text == "tests");
}

}  // namespace

std::vector<SourceAsset> collectFrontendAssets(const fs::path& frontendDir,
                                               const std::optional<std::string>& configJs) {
  if (!fs::is_directory(frontendDir)) throw std::runtime_error("frontend folder not found: " + frontendDir.string());

  std::vector<SourceAsset> assets;
  fs::recursive_directory_iterator it(frontendDir, fs::directory_options::follow_directory_symlink);
  for (; it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    const bool isDirectory = entry.is_directory();
    if (isLeftOut(entry.path().filename(), isDirectory)) {
      // This skips the folder's whole content, not just its own entry.
      if (isDirectory) it.disable_recursion_pending();
      continue;
    }
    // Anything that is not a regular file is skipped, such as sockets or broken links.
    if (!entry.is_regular_file()) continue;
    std::string path = "/" + fs::relative(entry.path(), frontendDir).generic_string();
    // A generated config replaces the folder's own /config.js, so the path never appears twice.
    if (configJs && path == "/config.js") continue;
    assets.push_back({std::move(path), readWholeFile(entry.path())});
  }
  if (configJs) assets.push_back({"/config.js", *configJs});

  // Paths are compared byte by byte, which gives a stable order however the walk runs.
  std::sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return assets;
}

}  // namespace murmelo::packer
