#pragma once
// Where the launcher refresh keeps its icon and marker, and which of our
// launchers it looks after.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace murmelo {

struct LauncherPaths {
  QString iconDir;        // created with its parents when missing
  QString iconFile;       // this version's icon, written on every start
  QString markerFile;     // the version last refreshed
  QStringList launchers;  // refreshed only where they already exist
};

// The user's paths on Linux: data under XDG_DATA_HOME (~/.local/share), the
// menu entry in its applications folder, and the desktop folder named by
// XDG_DESKTOP_DIR in user-dirs.dirs (~/Desktop without one).
LauncherPaths linuxLauncherPaths(const QProcessEnvironment& env, const QString& version);

}  // namespace murmelo
