#pragma once
// Keys and signatures made by the minisign tool itself, in a temporary
// folder, so the tests check against what the release signing really writes.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace murmelo::test {

class MinisignTool {
 public:
  // Makes the key pair `name` (files name.pub and name.sec).
  bool makeKey(const QString& name) { return run({"-G", "-W", "-p", path(name + ".pub"), "-s", path(name + ".sec")}); }

  // The .minisig text of `data` signed with the key `name`.
  QString sign(const QString& name, const QByteArray& data, const QString& trustedComment, bool legacy = false) {
    QFile file(path("signed"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) return {};
    file.close();
    QStringList args{"-S", "-s",          path(name + ".sec"), "-m", path("signed"), "-x", path("signed.minisig"),
                     "-t", trustedComment};
    if (legacy) args.prepend("-l");
    return run(args) ? QString::fromUtf8(read(path("signed.minisig"))) : QString();
  }

  // The public key as the build takes it: base64 of the public key file.
  QString publicKey(const QString& name) { return QString::fromLatin1(read(path(name + ".pub")).toBase64()); }

 private:
  QString path(const QString& name) const { return dir_.filePath(name); }

  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  bool run(const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("minisign"), args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      ADD_FAILURE() << "minisign " << args.join(' ').toStdString() << ": " << process.readAll().toStdString();
      return false;
    }
    return true;
  }

  QTemporaryDir dir_;
};

}  // namespace murmelo::test
