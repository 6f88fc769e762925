/*
 * Finds the per-user install the running binary belongs to, turns a verified gzip-compressed tar
 * package into a new version folder, and repoints the `current` link at it. unpackVersion inflates
 * with a size cap, extracts into a temporary sibling folder, checks the executable, then renames
 * the folder into place. switchCurrentVersion builds a new link under a per-process name and
 * renames it over `current`. It does not check that the target folder exists, so a version is
 * unpacked before it is made current.
 */
#include "updates/user_install.h"

#include "updates/gzip_inflate.h"
#include "updates/tar_extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>
#include <cstdio>

namespace murmelo {
namespace {

// An unpacked version may be large, but not without bound.
constexpr qint64 kMaxUnpackedBytes = qint64{1536} << 20;

// A relative target resolves against the folder holding the link, which is root, so "versions/2.1"
// names root/versions/2.1.
QString linkTargetOf(const QString& version) { return QStringLiteral("versions/") + version; }

}  // namespace

// Both sides are compared as canonical paths, so a binary started through the `current` link still
// matches. For example, <data>/murmelo/versions/2.1/murmelo gives root <data>/murmelo and
// binaryName "murmelo".
std::optional<UserInstall> locateUserInstall(const QString& binaryPath, const QString& dataHome) {
  if (dataHome.isEmpty()) return std::nullopt;
  const QFileInfo binary(binaryPath);
  const QString versions = QFileInfo(dataHome + QStringLiteral("/murmelo/versions")).canonicalFilePath();
  // canonicalFilePath is empty when the versions folder does not exist.
  if (versions.isEmpty() || !binary.exists()) return std::nullopt;
  const QFileInfo versionFolder(binary.canonicalPath());
  // The binary's own folder must sit directly inside versions; a deeper or unrelated location
  // gives nullopt.
  if (QFileInfo(versionFolder.path()).canonicalFilePath() != versions) return std::nullopt;
  return UserInstall{QFileInfo(versions).path(), binary.fileName()};
}

QString unpackVersion(const UserInstall& install, const QString& version, const QByteArray& package) {
  QString error;
  // The cap bounds the inflated tar, so a small package cannot expand without limit in memory.
  const std::optional<QByteArray> archive = gunzip(package, kMaxUnpackedBytes, &error);
  if (!archive) return error;
  // Unpacked beside the others under a temporary name, then renamed into
  // place, so a half-written folder never carries a version's name.
  QTemporaryDir incoming(install.versionsFolder() + QStringLiteral("/.incoming-XXXXXX"));
  // The temporary folder lives inside versions, so the rename below stays on one filesystem. Every
  // early return lets its destructor delete whatever was extracted.
  if (!incoming.isValid()) return QStringLiteral("Не удалось создать папку для новой версии");
  error = extractTar(*archive, incoming.path());
  if (!error.isEmpty()) return error;
  const QFileInfo binary(incoming.path() + QLatin1Char('/') + install.binaryName);
  // A symlink is refused, so the executable that is run is a real file inside the folder.
  if (!binary.isFile() || binary.isSymLink() || !binary.isExecutable()) {
    return QStringLiteral("В пакете обновления нет исполняемого файла %1").arg(install.binaryName);
  }
  const QString folder = install.versionFolder(version);
  // A folder left by an earlier, unfinished install of the same version.
  if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively()) {
    return QStringLiteral("Не удалось заменить папку версии %1").arg(version);
  }
  if (!QDir().rename(incoming.path(), folder)) return QStringLiteral("Не удалось поместить версию %1").arg(version);
  // Auto-removal is turned off only after the move succeeded.
  incoming.setAutoRemove(false);
  return {};
}

QString switchCurrentVersion(const UserInstall& install, const QString& version) {
  // The process id in the name keeps two processes from building their links under the same name.
  const QString temporary = install.root + QStringLiteral("/.current-%1").arg(::getpid());
  // symlink fails if the name already exists, so a leftover from an earlier run is cleared first.
  QFile::remove(temporary);
  const QByteArray target = QFile::encodeName(linkTargetOf(version));
  // rename replaces the existing `current` in one step. If either call fails, the temporary link
  // is removed and `current` is left as it was.
  if (::symlink(target.constData(), QFile::encodeName(temporary).constData()) != 0 ||
      std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(install.currentLink()).constData()) !=
          0) {
    QFile::remove(temporary);
    return QStringLiteral("Не удалось переключить текущую версию на %1").arg(version);
  }
  return {};
}

}  // namespace murmelo
