/*
 * Runs the two update commands, which share state only through the slot, so install needs a check
 * that succeeded before it. check fetches and validates the manifest, rejects non-https package
 * addresses and stores the offer only when it is newer than the running version. install takes
 * that offer and downloads the package while streaming progress events. It then verifies the
 * signature and the signed version, unpacks the package, switches the current version and
 * relaunches.
 */
#include "updates/updater.h"

#include "updates/http_fetch.h"
#include "updates/minisign.h"
#include "updates/semantic_version.h"
#include "updates/update_policy.h"

#include <QJsonObject>

namespace murmelo {
namespace {

// The manifest is capped at 1 MiB and the package at 512 MiB. The idle timeouts are in
// milliseconds.
constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr qint64 kMaxPackageBytes = qint64{512} << 20;
constexpr int kManifestIdleMs = 15000;
constexpr int kPackageIdleMs = 30000;

QJsonObject progressEvent(const QString& name, const QJsonValue& data = QJsonValue::Undefined) {
  QJsonObject event{{QStringLiteral("event"), name}};
  if (!data.isUndefined()) event.insert(QStringLiteral("data"), data);
  return event;
}

// For example, 1.3.0 offered over 1.2.9 is newer, but 1.3.0-beta over 1.3.0 is not, and an offer
// that does not parse is never newer.
bool isNewer(const QString& offered, const QString& running) {
  const auto a = parseSemanticVersion(offered);
  const auto b = parseSemanticVersion(running);
  // A running version that is no semantic version (a local build) takes any valid offer.
  return a && (!b || compareSemanticVersions(*a, *b) > 0);
}

}  // namespace

QString Updater::unavailableText() const {
  // Without a user install there is nowhere to unpack to, so updating is refused outright.
  if (!env_.install) {
    return QStringLiteral("Обновления приходят из системного менеджера пакетов: обнови Murmelo через него");
  }
  if (env_.publicKey.isEmpty()) return QStringLiteral("Обновления не настроены в этой сборке");
  return {};
}

CommandOutcome Updater::check() {
  if (const QString text = unavailableText(); !text.isEmpty()) return CommandOutcome::failure(text);
  // The key is parsed again on every call, so a damaged built-in key makes every check fail.
  const PublicKeyParse key = parseMinisignPublicKey(env_.publicKey);
  if (!key.key) return CommandOutcome::failure(key.error);

  const HttpFetchResult fetched = httpFetch(
      QUrl(env_.endpoint),
      {.accept = "application/json", .maxBytes = kMaxManifestBytes, .idleTimeoutMs = kManifestIdleMs, .onChunk = {}});
  if (!fetched.ok) return CommandOutcome::failure(fetched.error);
  const ManifestParse parsed = parseUpdateManifest(fetched.body, QString::fromLatin1(kUpdateTarget));
  if (!parsed.manifest) return CommandOutcome::failure(parsed.error);
  const UpdateManifest& manifest = *parsed.manifest;
  if (const QString problem = updateAddressProblem(QUrl(manifest.url)); !problem.isEmpty()) {
    return CommandOutcome::failure(problem);
  }

  if (!isNewer(manifest.version, env_.currentVersion)) {
    // An offer that is not newer empties the slot, so a newer offer stored by an earlier check can
    // no longer be installed.
    const QString error = slot_.store(std::nullopt);
    return error.isEmpty() ? CommandOutcome::success() : CommandOutcome::failure(error);
  }
  if (const QString error = slot_.store(manifest); !error.isEmpty()) return CommandOutcome::failure(error);
  return CommandOutcome::success(QJsonObject{
      {QStringLiteral("version"), manifest.version},
      {QStringLiteral("currentVersion"), env_.currentVersion},
      {QStringLiteral("notes"), manifest.notes ? QJsonValue(*manifest.notes) : QJsonValue(QJsonValue::Null)},
  });
}

CommandOutcome Updater::install(const ChannelSink& events) {
  // Taken first: whatever happens next, a new check is needed for another try.
  PendingUpdateSlot::Taken taken = slot_.take();
  // The slot is emptied before any other check, so even a refused install needs a new check.
  if (!taken.update) return CommandOutcome::failure(taken.error);
  if (const QString text = unavailableText(); !text.isEmpty()) return CommandOutcome::failure(text);
  const UpdateManifest& update = *taken.update;
  const PublicKeyParse key = parseMinisignPublicKey(env_.publicKey);
  if (!key.key) return CommandOutcome::failure(key.error);

  bool started = false;
  // Called by the fetch for each chunk. "Started" is sent once, before the first "Progress", with
  // a null content length when the size is unknown.
  const auto onChunk = [&](std::optional<qint64> contentLength, qint64 chunkLength) {
    if (!started) {
      started = true;
      const QJsonValue length = contentLength ? QJsonValue(double(*contentLength)) : QJsonValue(QJsonValue::Null);
      events(progressEvent(QStringLiteral("Started"), QJsonObject{{QStringLiteral("contentLength"), length}}));
    }
    events(
        progressEvent(QStringLiteral("Progress"), QJsonObject{{QStringLiteral("chunkLength"), double(chunkLength)}}));
  };
  const HttpFetchResult package = httpFetch(QUrl(update.url), {.accept = "application/octet-stream",
                                                               .maxBytes = kMaxPackageBytes,
                                                               .idleTimeoutMs = kPackageIdleMs,
                                                               .onChunk = onChunk});
  if (!package.ok) return CommandOutcome::failure(package.error);
  // "Finished" is sent only after the whole body has arrived.
  events(progressEvent(QStringLiteral("Finished")));

  // Nothing of the package is unpacked, let alone run, before this passes.
  const SignatureCheck signature = verifyMinisign(package.body, update.signature, *key.key);
  if (!signature.ok) return CommandOutcome::failure(signature.error);
  // A comment with no version gives nullopt, which never equals the text, so it fails. The match
  // is exact text, so "v1.4.0" does not match "1.4.0".
  if (trustedCommentVersion(signature.trustedComment) != update.version) {
    return CommandOutcome::failure(
        QStringLiteral("Подпись пакета не подтверждает версию %1: возможна подмена обновления").arg(update.version));
  }

  const UserInstall& install = *env_.install;
  // Unpacking comes before switching, so the current version changes only after the new files are
  // fully in place.
  if (const QString error = unpackVersion(install, update.version, package.body); !error.isEmpty()) {
    return CommandOutcome::failure(error);
  }
  if (const QString error = switchCurrentVersion(install, update.version); !error.isEmpty()) {
    return CommandOutcome::failure(error);
  }
  // The relaunch goes through the current link, which now points at the new version.
  env_.relaunch(install.currentLink() + QLatin1Char('/') + install.binaryName);
  return CommandOutcome::success();
}

}  // namespace murmelo
