/*
 * Performs the once-per-version launcher refresh. It checks the executable path and writes this
 * version's icon on every run. It stops early when the marker already holds the version. Otherwise
 * it calls the injected rewriter, writes the marker, and calls the notifier last. All writes go
 * through QSaveFile, so a failed write does not replace the old file.
 */
#include "launchers/launcher_refresh.h"

#include "launchers/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace murmelo {
namespace {

bool writeWhole(const QString& path, const QByteArray& content, QString* error) {
  QSaveFile file(path);
  // A short write counts as failure, and without commit the target file is not replaced.
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

bool alreadyRefreshed(const QString& markerFile, const QString& version) {
  QFile marker(markerFile);
  if (!marker.open(QIODevice::ReadOnly)) return false;
  // Trimming tolerates a trailing newline; a missing or unreadable marker counts as not yet
  // refreshed.
  return QString::fromUtf8(marker.readAll()).trimmed() == version;
}

}  // namespace

std::optional<QString> refreshLaunchers(const LauncherRefreshInputs& inputs, const LauncherRewriter& rewrite,
                                        const LauncherNotifier& notify) {
  if (inputs.executable.isEmpty()) return QStringLiteral("current_exe: the running executable is unknown");
  const QString folder = QFileInfo(inputs.executable).absolutePath();
  if (folder.isEmpty()) return QStringLiteral("Не удалось определить папку Murmelo");
  if (!QDir().mkpath(inputs.paths.iconDir)) {
    return QStringLiteral("create icon dir: cannot create ") + inputs.paths.iconDir;
  }
  QString error;
  // The icon is written before the marker check, so a deleted icon file is restored at the next
  // start even when the launchers are current.
  if (!writeWhole(inputs.paths.iconFile, inputs.icon, &error)) return QStringLiteral("write shortcut icon: ") + error;
  if (alreadyRefreshed(inputs.paths.markerFile, inputs.version)) return std::nullopt;
  if (!rewrite(inputs.paths.launchers, inputs.executable, inputs.paths.iconFile, &error)) {
    return QStringLiteral("launcher rewrite: ") + error;
  }
  if (!writeWhole(inputs.paths.markerFile, inputs.version.toUtf8(), &error)) {
    return QStringLiteral("write shortcut marker: ") + error;
  }
  notify(inputs.paths);
  return std::nullopt;
}

bool rewriteExistingLaunchers(const QStringList& launchers, const QString& executable, const QString& icon,
                              QString* error) {
  for (const QString& path : launchers) {
    QFile launcher(path);
    // Missing paths, directories and unreadable files are skipped, so only existing entries are
    // rewritten.
    if (!QFileInfo(path).isFile() || !launcher.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(launcher.readAll());
    launcher.close();
    const QString rewritten = rewriteDesktopEntry(text, executable, icon);
    QString ignored;
    // One launcher that cannot be saved must not keep the others stale.
    if (rewritten != text) writeWhole(path, rewritten.toUtf8(), &ignored);
  }
  // Returns true on every path, so refreshLaunchers always goes on to write the marker.
  Q_UNUSED(error);
  return true;
}

}  // namespace murmelo
