#pragma once
// The content-security-policy source for one inline script: "sha256-" and
// the base64 of the SHA-256 of the script text exactly as it stands between
// the tags. Used by the packer and by the host for its injected scripts.

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

namespace murmelo::assets {

inline QByteArray cspScriptHash(QByteArrayView scriptText) {
  return "sha256-" + QCryptographicHash::hash(scriptText, QCryptographicHash::Sha256).toBase64();
}

}  // namespace murmelo::assets
