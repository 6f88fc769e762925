#include "assets/asset_scheme.h"

#include "assets/asset_decompress.h"
#include "assets/asset_resolver.h"
#include "assets/content_type.h"
#include "assets/csp_hash.h"
#include "assets/security_policy.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cstdio>
#include <string>

namespace murmelo::assets {
namespace {

// This check is case-sensitive, unlike the content-type lookup, so only paths ending in lowercase
// ".html" get a policy.
bool isPageDocument(std::string_view path) { return path.ends_with(".html"); }

void logLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

void registerAppScheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: the page needs a secure context (media capture, worklets).
  // CorsEnabled: module scripts and worklets are fetched in CORS mode.
  // Deliberately not LocalAccessAllowed nor ContentSecurityPolicyIgnored.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(QObject* parent) : AssetSchemeHandler(linkedAssetTable(), parent) {}

// Stores a reference, so the table must outlive the handler.
AssetSchemeHandler::AssetSchemeHandler(const AssetTable& table, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table) {}

void AssetSchemeHandler::allowInjectedScripts(const QList<QByteArray>& scriptSources) {
  const std::lock_guard lock(injectedMutex_);
  // Hashes accumulate across calls; repeats are dropped when the policy is built.
  for (const QByteArray& source : scriptSources) injectedScriptHashes_.push_back(cspScriptHash(source));
}

std::vector<QByteArray> AssetSchemeHandler::scriptHashesFor(const PackedAsset& asset) const {
  std::vector<QByteArray> hashes;
  // The document's packed hashes come first, then the injected ones, which are copied under the
  // lock.
  for (const std::string_view hash : asset.inlineScriptHashes)
    hashes.emplace_back(hash.data(), static_cast<qsizetype>(hash.size()));
  const std::lock_guard lock(injectedMutex_);
  hashes.insert(hashes.end(), injectedScriptHashes_.begin(), injectedScriptHashes_.end());
  return hashes;
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // One origin only: another host would be a second origin with the same page.
  if (url.host() != QLatin1String(kAppHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }

  // Kept percent-encoded so that the resolver decodes it exactly once.
  const QByteArray encodedPath = url.path(QUrl::FullyEncoded).toUtf8();
  std::vector<std::string> log;
  const auto resolved = resolveAssetPath(table_, std::string_view(encodedPath.constData(), encodedPath.size()), &log);
  // Fallback and missing lines go to stderr even when the request is answered.
  for (const std::string& line : log) logLine(line);
  if (!resolved) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }

  std::optional<QByteArray> bytes = decompressAsset(table_, *resolved->asset);
  if (!bytes) {
    logLine("Murmelo asset damaged: " + resolved->path);
    // Damaged packed data counts as a failed request, not a missing one.
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // Each page response gets its own nonce; it replaces the document's placeholder and appears in
  // the style-src of that policy.
  if (isPageDocument(resolved->path))
    bytes = applySecurityPolicy(std::move(*bytes), scriptHashesFor(*resolved->asset), freshStyleNonce());

  // The job may be destroyed on its own; the buffer goes with it.
  auto* buffer = new QBuffer;
  buffer->setData(std::move(*bytes));
  buffer->open(QIODevice::ReadOnly);
  connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
  job->reply(contentTypeForPath(resolved->path), buffer);
}

}  // namespace murmelo::assets
