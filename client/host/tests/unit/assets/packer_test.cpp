// The packer: what it takes from a folder, how it hashes inline scripts and
// escapes the configuration, and the round trip through the generated table.

#include "config_js.h"
#include "frontend_walk.h"
#include "inline_scripts.h"
#include "perfect_hash.h"

#include "assets/asset_decompress.h"
#include "assets/asset_hash.h"
#include "assets/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace murmelo::packer {
namespace {

// The fixture folder's path is supplied by the build.
const fs::path kFixture = MURMELO_ASSET_FIXTURE_DIR;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing file reads as an empty string, which the check after the read catches.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> pathsOf(const std::vector<SourceAsset>& assets) {
  std::vector<std::string> paths;
  for (const auto& asset : assets) paths.push_back(asset.path);
  return paths;
}

// Sorted. Both the folder walk and the linked table must give exactly these; the fixture's tests/
// folder and dotfiles are absent.
const std::vector<std::string> kPackedFixturePaths = {
    "/app.js",        "/assets/all-bytes.bin",    "/assets/app-icon.png", "/config.js",   "/docs/index.html",
    "/guide.html",    "/guide/index.html",        "/index.html",          "/splash.html", "/style.css",
    "/utils/urls.js", "/vendor/rnnoise/index.js",
};

TEST(AssetPacker, TableHoldsEveryFixtureFileByteForByte) {
  const assets::AssetTable& table = assets::linkedAssetTable();
  std::vector<std::string> packed;
  for (const auto& asset : table.assets) packed.emplace_back(asset.path);
  std::sort(packed.begin(), packed.end());
  // The table order is not relied on, so the paths are sorted before comparing.
  EXPECT_EQ(packed, kPackedFixturePaths);  // no tests/, no dotfiles

  for (const auto& path : kPackedFixturePaths) {
    const assets::PackedAsset* asset = table.find(path);
    ASSERT_NE(asset, nullptr) << path;
    const auto bytes = assets::decompressAsset(table, *asset);
    ASSERT_TRUE(bytes.has_value()) << path;
    // substr(1) drops the leading slash; joined with "/app.js", the path would replace the fixture
    // folder instead of extending it.
    const std::string original = readFile(kFixture / path.substr(1));
    ASSERT_FALSE(original.empty()) << path;
    EXPECT_EQ(bytes->toStdString(), original) << path;
    // originalSize must equal the bytes on disk; the next test relies on a mismatch being refused.
    EXPECT_EQ(asset->originalSize, original.size()) << path;
  }
}

TEST(AssetPacker, DamagedPackedDataIsRefused) {
  const assets::AssetTable& table = assets::linkedAssetTable();
  const assets::PackedAsset* real = table.find("/index.html");
  ASSERT_NE(real, nullptr);
  assets::PackedAsset truncated = *real;
  // Halving packedSize or raising originalSize by one each makes decompressAsset return nothing.
  truncated.packedSize /= 2;
  EXPECT_FALSE(assets::decompressAsset(table, truncated).has_value());
  assets::PackedAsset wrongSize = *real;
  wrongSize.originalSize += 1;
  EXPECT_FALSE(assets::decompressAsset(table, wrongSize).has_value());
}

TEST(AssetPacker, WalkLeavesOutTestsAndDotfilesAndCanReplaceConfig) {
  const auto plain = collectFrontendAssets(kFixture, std::nullopt);
  // Compared without sorting, so the walk itself returns paths in sorted order.
  EXPECT_EQ(pathsOf(plain), kPackedFixturePaths);
  const auto ownConfig = std::find_if(plain.begin(), plain.end(), [](auto& a) { return a.path == "/config.js"; });
  ASSERT_NE(ownConfig, plain.end());
  EXPECT_EQ(ownConfig->bytes, readFile(kFixture / "config.js"));

  // A given config replaces the fixture's config.js bytes but keeps the same path list.
  const auto generated = collectFrontendAssets(kFixture, std::string("window.MURMELO_CONFIG = {};\n"));
  EXPECT_EQ(pathsOf(generated), kPackedFixturePaths);
  const auto config = std::find_if(generated.begin(), generated.end(), [](auto& a) { return a.path == "/config.js"; });
  ASSERT_NE(config, generated.end());
  EXPECT_EQ(config->bytes, "window.MURMELO_CONFIG = {};\n");

  // A missing folder throws runtime_error rather than yielding an empty list.
  EXPECT_THROW(collectFrontendAssets(kFixture / "no-such-folder", std::nullopt), std::runtime_error);
}

TEST(AssetPacker, ExtractsOnlyInlineScriptsAsTheBrowserSeesThem) {
  // Only the element body counts, and a src attribute drops the script. Attribute names inside
  // quotes or under other names do not count, and commented-out scripts are skipped. The closing
  // tag ignores case and may have a space before ">". CR LF and a lone CR both become LF. An empty
  // script gives one empty string, and an unclosed one gives none.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"<script>a()</script>", {"a()"}},
      {"<SCRIPT type=\"module\">import x from './x.js';</Script >", {"import x from './x.js';"}},
      {"<script src=\"app.js\"></script><script>b()</script>", {"b()"}},
      {"<script SRC='x.js' defer></script>", {}},
      {"<script data-src=\"x\">c()</script>", {"c()"}},        // not a src attribute
      {"<script title='src=\"y\" > '>d()</script>", {"d()"}},  // quoted '>' and src text
      {"<!-- <script>e()</script> --><script>f()</script>", {"f()"}},
      {"<scripts>no</scripts><script>g()</script>", {"g()"}},
      {"<script>line1\r\nline2\rline3\n</script>", {"line1\nline2\nline3\n"}},
      {"<script>s = '</scrip' + 't>';</script>", {"s = '</scrip' + 't>';"}},
      {"<script></script>", {""}},
      {"<script>never closed", {}},
      {"<p>no scripts</p>", {}},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(extractInlineScripts(html), expected) << html;
}

TEST(AssetPacker, ConfigScriptEscapesEveryValue) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:8600", R"("http://127.0.0.1:8600")"},
      {"", R"("")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"</script><script>alert(1)</script>", R"("\u003c/script>\u003cscript>alert(1)\u003c/script>")"},
      {"line\nbreak\r\ttab\x01", R"("line\nbreak\r\ttab\u0001")"},
      {"\xD0\xBC\xD0\xB8\xD1\x80", R"("\u043c\u0438\u0440")"},  // Cyrillic
      {"\xE2\x80\xA8", R"("\u2028")"},                          // line separator
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},                // astral plane
  };
  for (const auto& [value, literal] : cases) EXPECT_EQ(jsStringLiteral(value), literal) << value;

  // Malformed UTF-8 input throws invalid_argument instead of being escaped.
  for (const char* malformed : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\x80", "a\xE2\x82"})
    EXPECT_THROW(jsStringLiteral(malformed), std::invalid_argument) << malformed;

  // The output is a fixed comment line, then the three values as quoted fields, each with a
  // trailing comma.
  EXPECT_EQ(makeConfigJs("https://chat.example:8443", "0123456789abcdef0123456789abcdef0123456789abcdef", "main"),
            "// Packaged configuration, written when the program was built.\n"
            "window.MURMELO_CONFIG = {\n"
            "  serverUrl: \"https://chat.example:8443\",\n"
            "  serverKey: \"0123456789abcdef0123456789abcdef0123456789abcdef\",\n"
            "  defaultRoom: \"main\",\n"
            "};\n");
}

TEST(AssetPacker, PerfectHashPlacesEveryKeyOnItsOwnSlot) {
  // For each size, every key must get a distinct slot, so slotOfKey is a one-to-one map onto
  // 0..count-1.
  for (const std::size_t count : {1u, 2u, 7u, 63u, 500u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back("/vendor/pkg/file-" + std::to_string(i) + ".js");
    const PerfectHash hash = buildPerfectHash(keys);
    std::set<std::size_t> distinctSlots(hash.slotOfKey.begin(), hash.slotOfKey.end());
    EXPECT_EQ(distinctSlots.size(), count);
    for (std::size_t k = 0; k < count; ++k) {
      // The host's lookup arithmetic lands on the recorded slot.
      const auto bucket = assets::assetPathHash(keys[k], 0) % hash.seeds.size();
      // The lookup takes the bucket from seed 0, modulo the seed count, then hashes again with
      // that bucket's seed, modulo the key count.
      EXPECT_EQ(assets::assetPathHash(keys[k], hash.seeds[bucket]) % count, hash.slotOfKey[k]);
    }
  }
  // An empty key set throws rather than building an empty table.
  EXPECT_THROW(buildPerfectHash({}), std::runtime_error);
}

}  // namespace
}  // namespace murmelo::packer
