/*
 * Parses the minisign public key built into the program and checks a downloaded package against a
 * minisign signature, using libsodium. Both the key and the signature may arrive as base64 of
 * their file text. strictBase64 turns any decoding error into an empty array, which then fails the
 * size checks that follow. verifyMinisign needs exactly four lines. It checks the algorithm and
 * key id, verifies the Ed25519 signature over the file or its BLAKE2b hash, and then verifies the
 * global signature over that signature plus the trusted comment. The comment is returned only when
 * both signatures verify.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <QStringList>

#include <cstring>

namespace murmelo {
namespace {

constexpr char kUntrustedPrefix[] = "untrusted comment:";
constexpr char kTrustedPrefix[] = "trusted comment: ";
// The signature line decodes to a 2-byte algorithm, an 8-byte key id and a 64-byte Ed25519
// signature: 74 bytes in all.
constexpr int kSignatureBlobSize = 2 + 8 + crypto_sign_BYTES;

QByteArray strictBase64(const QByteArray& text) {
  // Surrounding whitespace and line ends are trimmed first. A malformed input gives an empty array
  // rather than a partial decoding.
  const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? *decoded : QByteArray();
}

// The lines of a minisign file, without line ends; the file may come as its
// text or as base64 of it.
QStringList signatureLines(const QString& signature) {
  QByteArray text = signature.toUtf8();
  // Text that does not open with the untrusted comment is taken as base64 of the whole file. If
  // that decoding fails, the text is empty and the line checks reject it.
  if (!text.trimmed().startsWith(kUntrustedPrefix)) text = strictBase64(text);
  // After the split, trailing blank lines are dropped so that the usual final newline does not
  // count as a fifth line.
  QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  for (QString& line : lines) {
    // Files with CRLF line ends give the same lines as files with LF.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

SignatureCheck refused(const QString& error) { return {false, {}, error}; }

}  // namespace

// The input is base64 of the whole key file. Its decoded text is split into lines, and either the
// first line or the line after the comment is decoded again as the key blob.
PublicKeyParse parseMinisignPublicKey(const QString& base64File) {
  const QByteArray file = strictBase64(base64File.toLatin1());
  QList<QByteArray> lines = file.split('\n');
  // The key line is the one after the comment; a file without a comment is the key line alone.
  QByteArray keyLine = lines.value(0).trimmed();
  if (keyLine.startsWith(kUntrustedPrefix)) keyLine = lines.value(1).trimmed();
  const QByteArray blob = strictBase64(keyLine);
  // A key blob is 2 + 8 + 32 = 42 bytes and must carry the "Ed" algorithm tag.
  if (blob.size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !blob.startsWith("Ed")) {
    return {std::nullopt, QStringLiteral("Встроенный ключ обновлений повреждён")};
  }
  MinisignPublicKey key;
  // The key id is bytes 2 to 9 and the Ed25519 key is bytes 10 to 41 of the blob.
  std::memcpy(key.keyId.data(), blob.constData() + 2, key.keyId.size());
  std::memcpy(key.key.data(), blob.constData() + 10, key.key.size());
  return {key, {}};
}

SignatureCheck verifyMinisign(const QByteArray& data, const QString& signature, const MinisignPublicKey& key) {
  // sodium_init returns a negative value only on failure; a repeated call returns 1 and passes
  // this check.
  if (sodium_init() < 0) return refused(QStringLiteral("Криптографическая библиотека не запустилась"));
  const QStringList lines = signatureLines(signature);
  // The lines are, in order: the untrusted comment, the signature blob, the trusted comment and
  // the global signature.
  if (lines.size() != 4 || !lines[0].startsWith(QLatin1String(kUntrustedPrefix)) ||
      !lines[2].startsWith(QLatin1String(kTrustedPrefix))) {
    return refused(QStringLiteral("Подпись обновления имеет неверный формат"));
  }
  const QByteArray blob = strictBase64(lines[1].toLatin1());
  const QByteArray globalSignature = strictBase64(lines[3].toLatin1());
  if (blob.size() != kSignatureBlobSize || globalSignature.size() != crypto_sign_BYTES) {
    return refused(QStringLiteral("Подпись обновления имеет неверный формат"));
  }
  const QByteArray algorithm = blob.left(2);
  // Any other two-byte tag is refused before any signature work is done.
  if (algorithm != "ED" && algorithm != "Ed") {
    return refused(QStringLiteral("Неизвестный алгоритм подписи обновления"));
  }
  // The key id is compared first, so a package signed with another key gets its own error instead
  // of a failed verification.
  if (std::memcmp(blob.constData() + 2, key.keyId.data(), key.keyId.size()) != 0) {
    return refused(QStringLiteral("Обновление подписано другим ключом"));
  }
  // The file signature is the last 64 bytes of the blob, at offsets 10 to 73.
  const auto* fileSignature = reinterpret_cast<const unsigned char*>(blob.constData() + 10);

  // "ED" signs the BLAKE2b-512 hash of the file, "Ed" the file itself.
  QByteArray signedBytes = data;
  if (algorithm == "ED") {
    // The data is replaced by its unkeyed 64-byte BLAKE2b digest, and the signature is verified
    // over that digest.
    signedBytes = QByteArray(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(signedBytes.data()), signedBytes.size(),
                       reinterpret_cast<const unsigned char*>(data.constData()), data.size(), nullptr, 0);
  }
  if (crypto_sign_verify_detached(fileSignature, reinterpret_cast<const unsigned char*>(signedBytes.constData()),
                                  signedBytes.size(), key.key.data()) != 0) {
    return refused(QStringLiteral("Подпись пакета обновления не совпадает"));
  }

  // The global signature binds the trusted comment to this file's signature.
  const QByteArray comment = lines[2].mid(int(std::strlen(kTrustedPrefix))).toUtf8();
  // The global message is the 64 signature bytes followed by the comment bytes.
  QByteArray global = blob.mid(10);
  global.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(globalSignature.constData()),
                                  reinterpret_cast<const unsigned char*>(global.constData()), global.size(),
                                  key.key.data()) != 0) {
    return refused(QStringLiteral("Доверенный комментарий подписи обновления изменён"));
  }
  // The comment is returned without its prefix so that the caller can read the version named in
  // it.
  return {true, QString::fromUtf8(comment), {}};
}

}  // namespace murmelo
