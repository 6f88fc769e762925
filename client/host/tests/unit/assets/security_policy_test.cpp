// The per-response policy of the page documents.

#include "assets/security_policy.h"
#include "assets/asset_decompress.h"
#include "assets/asset_table.h"
#include "assets/csp_hash.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>
#include <string>
#include <vector>

namespace murmelo::assets {
namespace {

// The inline scripts of fixtures/frontend/index.html, as written there.
const char* const kIndexScripts[] = {
    R"js(window.curtainFailSafe = setTimeout(() => document.getElementById("curtain")?.remove(), 9000);)js",
    R"js(window.secondInline = "</scrip" + "t>";)js",
};

// Copies each inline-script hash of a packed asset into a QByteArray, keeping the packer's order,
// so the result can be compared directly with cspScriptHash values.
std::vector<QByteArray> hashesOf(const PackedAsset& asset) {
  std::vector<QByteArray> out;
  for (const auto hash : asset.inlineScriptHashes) out.emplace_back(hash.data(), static_cast<qsizetype>(hash.size()));
  return out;
}

// Builds a document as it would be served: it looks up the asset, decompresses it, and applies the
// policy with the asset's own hashes followed by the extra ones and a newly made style nonce. An
// unknown path returns empty; a failed decompression is passed on as empty content.
QByteArray servedPage(const char* path, const std::vector<QByteArray>& extraHashes = {}) {
  const AssetTable& table = linkedAssetTable();
  const PackedAsset* asset = table.find(path);
  if (asset == nullptr) return {};
  auto hashes = hashesOf(*asset);
  hashes.insert(hashes.end(), extraHashes.begin(), extraHashes.end());
  return applySecurityPolicy(decompressAsset(table, *asset).value_or(QByteArray()), hashes, freshStyleNonce());
}

// Picks the first CSP meta tag whose content mentions script-src, which skips the page's own tag
// that carries only frame-src. Returns empty when there is no match.
QByteArray policyOf(const QByteArray& html) {
  static const QRegularExpression meta(
      R"re(<meta http-equiv="Content-Security-Policy" content="([^"]*script-src[^"]*)">)re");
  const auto match = meta.match(QString::fromUtf8(html));
  return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

// Extracts the base64 value of the first 'nonce-…' source in a policy, or returns empty when there
// is none.
QByteArray nonceOf(const QByteArray& policy) {
  static const QRegularExpression nonce(R"re('nonce-([A-Za-z0-9+/=]+)')re");
  const auto match = nonce.match(QString::fromUtf8(policy));
  return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

// The index has two inline scripts, hashed in document order; the splash page has none.
TEST(SecurityPolicy, PackerHashesTheInlineScriptsOfEachPage) {
  const AssetTable& table = linkedAssetTable();
  const PackedAsset* index = table.find("/index.html");
  ASSERT_NE(index, nullptr);
  const std::vector<QByteArray> expected = {cspScriptHash(kIndexScripts[0]), cspScriptHash(kIndexScripts[1])};
  EXPECT_EQ(hashesOf(*index), expected);  // scripts with src and commented-out ones are left out

  const PackedAsset* splash = table.find("/splash.html");
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->inlineScriptHashes.empty());
}

// The full policy text is compared exactly, which fixes the directive order, the quoting and the
// separators. The page's hashes come first, then the extra one passed in, then the nonce of this
// response.
TEST(SecurityPolicy, ServedIndexCarriesOnePolicyWithEveryDirective) {
  const QByteArray injected = cspScriptHash("window.murmeloHost = Object.freeze({});");
  const QByteArray html = servedPage("/index.html", {injected});
  ASSERT_FALSE(html.isEmpty());
  const QByteArray policy = policyOf(html);
  ASSERT_FALSE(policy.isEmpty()) << html.constData();

  const QByteArray nonce = nonceOf(policy);
  ASSERT_FALSE(nonce.isEmpty());
  const QByteArray expected =
      "frame-src https://www.youtube-nocookie.com; script-src 'self' 'wasm-unsafe-eval' blob: '" +
      cspScriptHash(kIndexScripts[0]) + "' '" + cspScriptHash(kIndexScripts[1]) + "' '" + injected +
      "'; style-src 'self' 'nonce-" + nonce + "'; style-src-attr 'unsafe-inline'; object-src 'none'; base-uri 'none'";
  EXPECT_EQ(policy, expected);

  // Exactly one script-src in the whole output: the policy is added once and nothing else in the
  // page declares it.
  EXPECT_EQ(html.count("script-src"), 1);
  // The page's own frame policy stays as it was.
  EXPECT_TRUE(html.contains(
      R"(<meta http-equiv="Content-Security-Policy" content="frame-src https://www.youtube-nocookie.com">)"));
  // First thing in the head, so it covers everything the head loads.
  EXPECT_TRUE(
      html.contains("<head><meta http-equiv=\"Content-Security-Policy\" content=\"frame-src "
                    "https://www.youtube-nocookie.com; script-src"));
}

// Sixteen bytes in base64 take 24 characters (ceil(16/3)*4). The placeholder must vanish in every
// form, and each style tag must carry the same nonce as the policy.
TEST(SecurityPolicy, PlaceholderIsReplacedByTheNonceOfThatResponse) {
  for (const char* page : {"/index.html", "/splash.html"}) {
    const QByteArray html = servedPage(page);
    const QByteArray nonce = nonceOf(policyOf(html));
    ASSERT_EQ(nonce.size(), 24) << page;  // 128 bits, base64
    EXPECT_EQ(QByteArray::fromBase64(nonce).size(), 16);
    EXPECT_FALSE(html.contains("{{MURMELO_STYLE_NONCE}}")) << page;
    EXPECT_FALSE(html.contains("MURMELO_STYLE_NONCE")) << page;
    EXPECT_TRUE(html.contains("<style nonce=\"" + nonce + "\">")) << page;
  }
}

// Fifty responses of the same page must yield fifty distinct, non-empty nonces. The set drops
// duplicates, so any repeat shows up as a size below 50.
TEST(SecurityPolicy, EveryResponseGetsAFreshNonce) {
  std::set<QByteArray> nonces;
  for (int i = 0; i < 50; ++i) nonces.insert(nonceOf(policyOf(servedPage("/splash.html"))));
  EXPECT_EQ(nonces.size(), 50u);
  EXPECT_EQ(nonces.count(QByteArray()), 0u);
}

// Each case gives an input and the exact text expected before the inserted meta tag. A '>' inside
// a quoted attribute does not end the head tag, and a commented-out <head> and a <header> tag are
// both passed over. Without a head, the tag goes after <html…>; without html, after the doctype;
// for a bare fragment, at the very start. The size check proves nothing else changed.
TEST(SecurityPolicy, InsertsIntoHeadWhereverTheDocumentAllows) {
  struct Case {
    const char* html;
    const char* expectedPrefix;
  };
  // The policy for no hashes and nonce "N", wrapped the way applySecurityPolicy is expected to
  // emit it.
  const QByteArray meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + contentSecurityPolicy({}, "N") + "\">";
  const std::vector<Case> cases = {
      {"<!doctype html><HTML><HEAD data-x=\"a>b\"><title>t</title></HEAD></HTML>",
       "<!doctype html><HTML><HEAD data-x=\"a>b\">"},
      {"<!-- <head> --><html><header></header><head><title>t</title>", "<!-- <head> --><html><header></header><head>"},
      {"<!doctype html><html lang=\"ru\"><body>x</body></html>", "<!doctype html><html lang=\"ru\">"},
      {"<!DOCTYPE html><p>bare</p>", "<!DOCTYPE html>"},
      {"<p>fragment</p>", ""},
  };
  for (const auto& c : cases) {
    const QByteArray out = applySecurityPolicy(c.html, {}, "N");
    EXPECT_TRUE(out.startsWith(QByteArray(c.expectedPrefix) + meta)) << c.html << "\n -> " << out.constData();
    EXPECT_EQ(out.size(), QByteArray(c.html).size() + meta.size()) << c.html;
  }
}

// A hash passed twice is listed once, while a different hash is still kept.
TEST(SecurityPolicy, RepeatedHashesAreListedOnce) {
  const QByteArray hash = cspScriptHash("x()");
  const QByteArray policy = contentSecurityPolicy({hash, hash, cspScriptHash("y()")}, "N");
  EXPECT_EQ(policy.count(hash), 1);
  EXPECT_TRUE(policy.contains(cspScriptHash("y()")));
}

}  // namespace
}  // namespace murmelo::assets
