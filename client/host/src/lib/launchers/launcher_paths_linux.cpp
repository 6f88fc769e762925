/*
 * Derives the launcher refresh's paths from HOME, XDG_DATA_HOME and XDG_CONFIG_HOME. An empty or
 * relative XDG value is replaced by its default under home. The desktop folder comes from the
 * first usable XDG_DESKTOP_DIR line of user-dirs.dirs.
 */
#include "launchers/launcher_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace murmelo {
namespace {

QString absoluteOr(const QString& value, const QString& fallback) {
  return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a quoted path, absolute or "$HOME/…".
QString desktopDir(const QProcessEnvironment& env, const QString& home) {
  const QString configHome =
      absoluteOr(env.value(QStringLiteral("XDG_CONFIG_HOME")), home + QStringLiteral("/.config"));
  QFile dirs(configHome + QStringLiteral("/user-dirs.dirs"));
  if (dirs.open(QIODevice::ReadOnly)) {
    static const QRegularExpression line(QStringLiteral(R"(^\s*XDG_DESKTOP_DIR\s*=\s*"([^"]*)\"\s*$)"));
    while (!dirs.atEnd()) {
      const auto match = line.match(QString::fromUtf8(dirs.readLine()).trimmed());
      if (!match.hasMatch()) continue;
      QString path = match.captured(1);
      // "$HOME/Desktop" becomes "<home>/Desktop"; mid(5) drops exactly the five characters of
      // "$HOME".
      if (path.startsWith(QStringLiteral("$HOME"))) path = home + path.mid(5);
      // A relative path, or one that cleans to home itself, is skipped, and the next matching line
      // is tried.
      if (QDir::isAbsolutePath(path) && QDir::cleanPath(path) != QDir::cleanPath(home)) return path;
    }
  }
  return home + QStringLiteral("/Desktop");
}

}  // namespace

LauncherPaths linuxLauncherPaths(const QProcessEnvironment& env, const QString& version) {
  // The default applies only when HOME is absent; a HOME that is set but empty is used as it is.
  const QString home = env.value(QStringLiteral("HOME"), QDir::homePath());
  const QString dataHome =
      absoluteOr(env.value(QStringLiteral("XDG_DATA_HOME")), home + QStringLiteral("/.local/share"));
  LauncherPaths paths;
  paths.iconDir = dataHome + QStringLiteral("/murmelo/shortcut-icons");
  paths.iconFile = paths.iconDir + QStringLiteral("/Murmelo-") + version + QStringLiteral(".png");
  paths.markerFile = paths.iconDir + QStringLiteral("/shortcut-version.txt");
  paths.launchers = {dataHome + QStringLiteral("/applications/murmelo.desktop"),
                     desktopDir(env, home) + QStringLiteral("/murmelo.desktop")};
  return paths;
}

}  // namespace murmelo
