/*
 * Checks that contentTypeForPath chooses the type from the final extension, ignoring case, and
 * falls back to application/octet-stream.
 */
#include "assets/content_type.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace murmelo::assets {
namespace {

// ".js.map" is JSON and ".tar.gz" is gzip because only the last extension counts. "/weird.js.bak"
// shows that a known inner extension does not help, and ".d.ts" is not JavaScript.
TEST(ContentType, FollowsTheExtension) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/splash.HTML", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript"},
      {"/vendor/rnnoise/index.mjs", "text/javascript"},
      {"/vendor/rnnoise/index.cjs", "text/javascript"},
      {"/style.css", "text/css"},
      {"/manifest.json", "application/json"},
      {"/vendor/rnnoise/index.js.map", "application/json"},
      {"/vendor/rnnoise/rnnoise.wasm", "application/wasm"},
      {"/assets/app-icon.png", "image/png"},
      {"/icons/logo.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/vendor/deepfilter/v2/models/DeepFilterNet3_onnx.tar.gz", "application/gzip"},
      {"/archive.gz", "application/gzip"},
      {"/photo.JPG", "image/jpeg"},
      {"/vendor/rnnoise/index.d.ts", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
      {"/weird.js.bak", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(contentTypeForPath(path), QByteArray(type)) << path;
}

}  // namespace
}  // namespace murmelo::assets
