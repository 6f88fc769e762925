// Lookup and fallback order against the table packed from fixtures/frontend.

#include "assets/asset_resolver.h"
#include "assets/asset_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murmelo::assets {
namespace {

// A request, the packed path it must end on, and how many fallback log lines it may write.
struct ResolveCase {
  const char* request;
  const char* expectedPath;
  int expectedFallbacks;
};

// An exact hit logs nothing, and each fallback logs one line. Steps tried: strip one trailing
// slash, add ".html", try the folder's index.html, and otherwise serve /index.html. "/guide" goes
// to guide.html although guide/index.html also exists, so the page comes before the folder index.
TEST(AssetLookup, ResolvesEachStepOfTheFallbackOrder) {
  const std::vector<ResolveCase> cases = {
      {"/", "/index.html", 0},
      {"", "/index.html", 0},
      {"/index.html", "/index.html", 0},
      {"/splash.html", "/splash.html", 0},
      {"/splash", "/splash.html", 1},    // page-document extension
      {"/splash/", "/splash.html", 1},   // one trailing slash removed first
      {"/docs", "/docs/index.html", 1},  // folder index
      {"/guide", "/guide.html", 1},      // the page before the folder index
      {"/guide/index.html", "/guide/index.html", 0},
      {"/docs/", "/docs/index.html", 1},
      {"/app.js", "/app.js", 0},
      {"/utils/urls.js", "/utils/urls.js", 0},
      {"/assets/app-icon.png", "/assets/app-icon.png", 0},
      {"/vendor/rnnoise/index.js", "/vendor/rnnoise/index.js", 0},
      {"/guild/12/channel/4", "/index.html", 1},  // in-page address
      {"/APP.JS", "/index.html", 1},              // paths are case-sensitive
      {"//app.js", "/index.html", 1},             // only one leading slash goes
      {"/utils%2Furls.js", "/utils/urls.js", 0},  // decoded before lookup
      {"/%61pp.js", "/app.js", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    // The reported path and the asset record must name the same entry.
    const auto resolved = resolveAssetPath(c.request, &log);
    ASSERT_TRUE(resolved.has_value()) << c.request;
    EXPECT_EQ(resolved->path, c.expectedPath) << c.request;
    ASSERT_NE(resolved->asset, nullptr) << c.request;
    EXPECT_EQ(resolved->asset->path, c.expectedPath) << c.request;
    EXPECT_EQ(static_cast<int>(log.size()), c.expectedFallbacks) << c.request;
  }
}

// The line has a fixed "request -> answer" form.
TEST(AssetLookup, EachFallbackIsOneLogLineNamingRequestAndAnswer) {
  std::vector<std::string> log;
  resolveAssetPath("/docs", &log);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Murmelo asset fallback: /docs -> /docs/index.html");

  log.clear();
  // The newline and backslash come out as lowercase \xNN escapes, so a request cannot start a
  // forged log line.
  resolveAssetPath("/evil%0Aforged line%5C", &log);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].find('\n'), std::string::npos);
  EXPECT_NE(log[0].find("/evil\\x0aforged line\\x5c"), std::string::npos) << log[0];
}

// Traversal, encoded dots, a NUL, broken escapes, unpacked test files and dotfiles each end on
// /index.html with one log line.
TEST(AssetLookup, EscapingPathsOnlyMissAndFallBackToIndex) {
  // Nothing is read from disk, but these must never reach another asset or fail.
  for (const char* request :
       {"/../index.html.bak", "/..%2F..%2Fetc%2Fpasswd", "/%2e%2e/%2e%2e/etc/passwd", "/utils/../app.js",
        "/assets/%00app-icon.png", "/%", "/%zz", "/%2", "/tests/never-packed.js", "/.env", "/.cache/entry"}) {
    std::vector<std::string> log;
    const auto resolved = resolveAssetPath(request, &log);
    ASSERT_TRUE(resolved.has_value()) << request;
    EXPECT_EQ(resolved->path, "/index.html") << request;
    EXPECT_EQ(log.size(), 1u) << request;
  }
}

// find returns the address of the table's own entry. Near misses (no leading slash, a trailing
// space, a trailing slash, a folder name) give null.
TEST(AssetLookup, FindHitsEveryPackedPathAndMissesOthers) {
  const AssetTable& table = linkedAssetTable();
  ASSERT_FALSE(table.assets.empty());
  for (const PackedAsset& asset : table.assets) {
    const PackedAsset* found = table.find(asset.path);
    ASSERT_NE(found, nullptr) << asset.path;
    EXPECT_EQ(found, &asset);
  }
  for (const char* miss :
       {"", "/", "index.html", "/index.htm", "/index.html ", "/missing.js", "/utils", "/config.js/"}) {
    EXPECT_EQ(table.find(miss), nullptr) << miss;
  }
}

// Escapes that are cut short or not hex stay as literal text. "%2525" gives "%25", not "%",
// because decoding runs once.
TEST(AssetLookup, PercentDecodingKeepsMalformedEscapes) {
  EXPECT_EQ(percentDecode("/a%20b"), "/a b");
  EXPECT_EQ(percentDecode("/%D0%BC"), "/\xD0\xBC");
  EXPECT_EQ(percentDecode("/100%"), "/100%");
  EXPECT_EQ(percentDecode("/%4"), "/%4");
  EXPECT_EQ(percentDecode("/%g1%41"), "/%g1A");
  EXPECT_EQ(percentDecode("%2525"), "%25");  // decoded once only
}

// With no index in the table even "/" resolves to nothing, yet a line is still logged.
TEST(AssetLookup, MissingIndexGivesNothing) {
  const AssetTable empty{};
  std::vector<std::string> log;
  EXPECT_FALSE(resolveAssetPath(empty, "/", &log).has_value());
  EXPECT_FALSE(resolveAssetPath(empty, "/app.js", &log).has_value());
  EXPECT_FALSE(log.empty());
}

}  // namespace
}  // namespace murmelo::assets
