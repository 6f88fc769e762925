#pragma once
// What the updater trusts beyond the package signature: where manifests and
// packages may come from, and that the signed comment names the offered
// version (only the package is signed, so an older signed package could
// otherwise be offered as newer).

#include <QString>
#include <QUrl>

#include <optional>

namespace murmelo {

// Empty when the address may be used: https, or http to a loopback host.
QString updateAddressProblem(const QUrl& url);

// The version named in a trusted comment ("version:X.Y.Z…" as one of its
// whitespace-separated fields), or nullopt when it names none.
std::optional<QString> trustedCommentVersion(const QString& trustedComment);

}  // namespace murmelo
