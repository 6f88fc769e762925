#pragma once
// The update manifest the endpoint serves: the offered version, its notes and,
// for this platform, the package address and its minisign signature.

#include <QByteArray>
#include <QString>

#include <optional>

namespace murmelo {

// The platform key this build looks up in a manifest's `platforms` map.
inline constexpr char kUpdateTarget[] = "linux-x86_64";

struct UpdateManifest {
  QString version;
  std::optional<QString> notes;
  QString url;
  QString signature;  // minisign signature file text, or base64 of it
};

struct ManifestParse {
  std::optional<UpdateManifest> manifest;
  QString error;  // set when `manifest` is empty
};

// Reads either the `platforms` form (the entry for `target`) or the flat form
// with `url` and `signature` at the top.
ManifestParse parseUpdateManifest(const QByteArray& json, const QString& target);

}  // namespace murmelo
