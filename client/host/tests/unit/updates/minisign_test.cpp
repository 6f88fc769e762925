// Signatures made at test time by the minisign tool itself, in both of its
// forms, checked against the key the way the updater checks a package.

#include "updates/minisign.h"
#include "minisign_tool.h"
#include "updates/update_policy.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

// Each test makes two fresh key pairs with the real tool. SetUp's ASSERT ends the test if minisign
// cannot make them.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tool.makeKey("release"));
    ASSERT_TRUE(tool.makeKey("other"));
  }

  // `legacy` asks the tool for the older signature form.
  QString sign(const QString& keyName, const QString& trustedComment, bool legacy = false) {
    return tool.sign(keyName, package, trustedComment, legacy);
  }

  // A key that fails to parse is flagged by the EXPECT. A default-constructed key is then
  // returned, so the checks that follow fail visibly rather than crash.
  MinisignPublicKey key(const QString& name = QStringLiteral("release")) {
    const PublicKeyParse parsed = parseMinisignPublicKey(tool.publicKey(name));
    EXPECT_TRUE(parsed.key) << parsed.error.toStdString();
    return parsed.key.value_or(MinisignPublicKey{});
  }

  test::MinisignTool tool;
  // The package is 39 bytes repeated 100 times, which is 3900 bytes.
  const QByteArray package = QByteArray("a package that is not really a tarball\n").repeated(100);
};

TEST_F(Minisign, AcceptsBothFormsAsTextOrBase64AndReturnsTheTrustedComment) {
  for (const bool legacy : {false, true}) {
    const QString signature = sign("release", "version:0.10.0-beta.9 channel:stable", legacy);
    // The second line of a .minisig file is the base64 signature. Its first two bytes name the
    // algorithm: "ED" for the prehashed form, "Ed" for legacy.
    const QByteArray algorithm = QByteArray::fromBase64(signature.section('\n', 1, 1).toLatin1()).left(2);
    ASSERT_EQ(algorithm, legacy ? "Ed" : "ED") << "the form minisign was asked for";
    // Base64 of the whole .minisig text is a second form that verifyMinisign must accept.
    const QString asBase64 = QString::fromLatin1(signature.toUtf8().toBase64());
    for (const QString& form : {signature, asBase64}) {
      const SignatureCheck check = verifyMinisign(package, form, key());
      EXPECT_TRUE(check.ok) << "legacy=" << legacy << ": " << check.error.toStdString();
      EXPECT_EQ(check.trustedComment, "version:0.10.0-beta.9 channel:stable");
      // trustedCommentVersion takes the value of the version field, here "0.10.0-beta.9".
      EXPECT_EQ(trustedCommentVersion(check.trustedComment), QStringLiteral("0.10.0-beta.9"));
    }
  }
}

TEST_F(Minisign, RefusesOtherKeysTamperingAndDamage) {
  const QString good = sign("release", "version:0.10.0");
  const QString fromOtherKey = sign("other", "version:0.10.0");
  QString tamperedComment = good;
  // Only the trusted comment changes, so the check that covers the comment must catch it.
  tamperedComment.replace("version:0.10.0", "version:9.10.0");
  QString damagedLine = good;
  // The signature line is cut to its first 20 characters, which breaks the format.
  damagedLine.replace(good.section('\n', 1, 1), good.section('\n', 1, 1).left(20));
  QByteArray tamperedPackage = package;
  // A single byte of the data changes while the signature stays the same.
  tamperedPackage[17] = 'X';

  struct Case {
    const char* what;
    QByteArray data;
    QString signature;
    const char* errorPart;
  };
  // Each case gives a fragment that the error text must contain.
  const Case cases[] = {
      {"another key's signature", package, fromOtherKey, "другим ключом"},
      {"a changed package", tamperedPackage, good, "не совпадает"},
      {"a changed trusted comment", package, tamperedComment, "комментарий"},
      {"a cut signature line", package, damagedLine, "формат"},
      {"no signature", package, QString(), "формат"},
      {"garbage", package, QStringLiteral("!!not base64!!"), "формат"},
  };
  for (const Case& c : cases) {
    const SignatureCheck check = verifyMinisign(c.data, c.signature, key());
    EXPECT_FALSE(check.ok) << c.what;
    EXPECT_TRUE(check.error.contains(QString::fromUtf8(c.errorPart))) << c.what << ": " << check.error.toStdString();
  }
  // The signature itself is sound for its own key.
  EXPECT_TRUE(verifyMinisign(package, fromOtherKey, key("other")).ok);
}

// The signature is valid for its own data. It is the caller that compares the signed version with
// the one offered, using trustedCommentVersion.
TEST_F(Minisign, TheSignedVersionMustBeTheOfferedOne) {
  // An older package, validly signed, offered under a newer manifest version.
  const SignatureCheck check = verifyMinisign(package, sign("release", "version:0.9.0"), key());
  ASSERT_TRUE(check.ok) << check.error.toStdString();
  EXPECT_NE(trustedCommentVersion(check.trustedComment), QStringLiteral("0.10.0"));
  EXPECT_EQ(trustedCommentVersion(check.trustedComment), QStringLiteral("0.9.0"));

  // The default comment of the tool names no version at all.
  const SignatureCheck unnamed =
      verifyMinisign(package, sign("release", "timestamp:1\tfile:package.tar.gz\thashed"), key());
  ASSERT_TRUE(unnamed.ok);
  EXPECT_FALSE(trustedCommentVersion(unnamed.trustedComment));
  // The field name must match "version" exactly. A name ending in it, such as "subversion", does
  // not count, while a tab-separated version field anywhere in the comment does.
  EXPECT_FALSE(trustedCommentVersion(QStringLiteral("subversion:1.0.0")));
  EXPECT_EQ(trustedCommentVersion(QStringLiteral("timestamp:1\tversion:1.0.0\tfile:x")), QStringLiteral("1.0.0"));
}

// None of these inputs is a minisign public key, so each must produce no key.
TEST(MinisignPublicKey, RefusesKeysThatAreNotMinisignPublicKeys) {
  for (const char* text : {"", "bm90IGEga2V5", "!!!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRPT0K"}) {
    const PublicKeyParse parsed = parseMinisignPublicKey(QString::fromLatin1(text));
    EXPECT_FALSE(parsed.key) << text;
  }
}

}  // namespace
}  // namespace murmelo
