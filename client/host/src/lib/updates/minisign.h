#pragma once
// Checks a package against a minisign signature made with the key built into
// the program: the key id, the signature over the file (prehashed "ED" or
// legacy "Ed") and the global signature over the trusted comment.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace murmelo {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct PublicKeyParse {
  std::optional<MinisignPublicKey> key;
  QString error;
};

// `base64File` is base64 of the public key file (its comment and key lines).
PublicKeyParse parseMinisignPublicKey(const QString& base64File);

struct SignatureCheck {
  bool ok = false;
  QString trustedComment;  // without its "trusted comment: " prefix; only when ok
  QString error;
};

// `signature` is the text of the .minisig file, or base64 of that text.
SignatureCheck verifyMinisign(const QByteArray& data, const QString& signature, const MinisignPublicKey& key);

}  // namespace murmelo
