/*
 * Turns a manifest's JSON into an UpdateManifest, failing on the first problem found. The version,
 * notes and pub_date are read from the top level. url and signature come from the platform entry
 * when a platforms map exists, or from the top level otherwise.
 */
#include "updates/update_manifest.h"

#include "updates/rfc3339.h"
#include "updates/semantic_version.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace murmelo {
namespace {

// Each failure carries no manifest, only an error text.
ManifestParse failed(const QString& error) { return {std::nullopt, error}; }

// A required, non-empty text field of `object`.
std::optional<QString> textField(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  // A value that is missing, not a string, or only whitespace counts as absent.
  if (!value.isString() || value.toString().trimmed().isEmpty()) return std::nullopt;
  return value.toString();
}

}  // namespace

ManifestParse parseUpdateManifest(const QByteArray& json, const QString& target) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  // Valid JSON whose top level is an array or a scalar fails here too.
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    return failed(QStringLiteral("Манифест обновления не является объектом JSON"));
  }
  const QJsonObject root = document.object();

  UpdateManifest manifest;
  const std::optional<QString> version = textField(root, QStringLiteral("version"));
  // The version must parse as a semantic version. The text is kept as written, because it is later
  // compared with the version in the signature comment.
  if (!version || !parseSemanticVersion(*version)) {
    return failed(QStringLiteral("В манифесте обновления нет корректной версии"));
  }
  manifest.version = *version;

  const QJsonValue notes = root.value(QStringLiteral("notes"));
  if (notes.isString()) {
    manifest.notes = notes.toString();
  } else if (!notes.isUndefined() && !notes.isNull()) {
    return failed(QStringLiteral("Поле notes манифеста должно быть текстом"));
  }

  const QJsonValue pubDate = root.value(QStringLiteral("pub_date"));
  // pub_date is only validated, never stored: missing or null passes, and anything else must be a
  // valid RFC 3339 text.
  if (!pubDate.isUndefined() && !pubDate.isNull()) {
    const QString problem = pubDate.isString() ? rfc3339Problem(pubDate.toString())
                                               : QStringLiteral("expected a text, got another JSON type");
    if (!problem.isEmpty()) return failed(QStringLiteral("invalid value for `pub_date`: %1").arg(problem));
  }

  // Without a platforms key the root is the entry. With one, the top-level url and signature are
  // ignored even if present.
  QJsonObject entry = root;
  if (root.contains(QStringLiteral("platforms"))) {
    const QJsonValue platforms = root.value(QStringLiteral("platforms"));
    if (!platforms.isObject()) return failed(QStringLiteral("Поле platforms манифеста должно быть объектом"));
    const QJsonValue forTarget = platforms.toObject().value(target);
    if (!forTarget.isObject()) {
      return failed(QStringLiteral("В манифесте обновления нет сборки для платформы %1").arg(target));
    }
    entry = forTarget.toObject();
  }
  const std::optional<QString> url = textField(entry, QStringLiteral("url"));
  const std::optional<QString> signature = textField(entry, QStringLiteral("signature"));
  if (!url || !signature) {
    return failed(QStringLiteral("В манифесте обновления нет адреса пакета или подписи для платформы %1").arg(target));
  }
  // The url is trimmed, but the signature is kept as is; the signature parser trims it itself.
  manifest.url = url->trimmed();
  manifest.signature = *signature;
  return {manifest, {}};
}

}  // namespace murmelo
