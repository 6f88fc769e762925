#pragma once
// A user-level install on Linux: each version in its own folder
// <data>/murmelo/versions/<version>/ and a `current` link beside `versions`
// naming the one in use. A program started from anywhere else (a system
// package in /usr/bin, a build folder) is not updated by itself.

#include <QString>

#include <optional>

namespace murmelo {

struct UserInstall {
  QString root;        // <data>/murmelo
  QString binaryName;  // the executable's file name inside a version folder

  QString versionsFolder() const { return root + QStringLiteral("/versions"); }
  QString versionFolder(const QString& version) const { return versionsFolder() + QLatin1Char('/') + version; }
  QString currentLink() const { return root + QStringLiteral("/current"); }
};

// The install the running binary belongs to, or nullopt when it is not one.
std::optional<UserInstall> locateUserInstall(const QString& binaryPath, const QString& dataHome);

// Unpacks a verified package (a gzip-compressed tar of a version folder) as
// the folder of `version`, and checks that it holds the executable. Empty
// text on success. Nothing of a refused package stays behind.
[[nodiscard]] QString unpackVersion(const UserInstall& install, const QString& version, const QByteArray& package);

// Points `current` at the folder of `version` in one rename, so that a
// reader sees either the old or the new target. Empty text on success.
[[nodiscard]] QString switchCurrentVersion(const UserInstall& install, const QString& version);

}  // namespace murmelo
