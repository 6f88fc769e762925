// The launcher refresh over a temporary home: once per version, only the
// launchers that exist, the marker written last, and paths from the user's
// XDG settings.

#include "launchers/launcher_refresh.h"
#include "launchers/launcher_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace murmelo {
namespace {

// A sentinel string takes the place of a missing file, so the failure shows in the comparison
// message.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// Parent folders are made first. A failed ASSERT here ends only this helper, not the calling test.
void writeText(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.toUtf8());
}

// A launcher in its state before refresh: an old program path and a theme icon name.
const QString kEntry = QStringLiteral("[Desktop Entry]\nName=Murmelo\nExec=/old/murmelo %U\nIcon=murmelo\n");

class LauncherRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // env starts empty and gets only HOME, so linuxLauncherPaths computes every path inside the
    // temporary home.
    env.insert(QStringLiteral("HOME"), home.path());
  }
  // The executable path holds a space, so rewritten Exec lines must quote it.
  LauncherRefreshInputs inputs(const QString& version = QStringLiteral("1.2.0")) {
    return {QStringLiteral("/opt/My Murmelo/murmelo"), version, QByteArray("icon-bytes"),
            linuxLauncherPaths(env, version)};
  }
  // Runs the real rewrite through counting callbacks: rewrites counts calls to the rewrite step
  // and notifications counts calls to the notify step, so tests can see whether a run did any
  // work.
  std::optional<QString> run(const LauncherRefreshInputs& in) {
    return refreshLaunchers(
        in,
        [this](const QStringList& launchers, const QString& exe, const QString& icon, QString* error) {
          ++rewrites;
          return rewriteExistingLaunchers(launchers, exe, icon, error);
        },
        [this](const LauncherPaths&) { ++notifications; });
  }
  QTemporaryDir home;
  QProcessEnvironment env;
  int rewrites = 0;
  int notifications = 0;
};

TEST_F(LauncherRefresh, PathsFollowTheUsersXdgSettings) {
  LauncherPaths plain = linuxLauncherPaths(env, QStringLiteral("1.2.0"));
  // With no XDG settings, data goes under ~/.local/share and the desktop folder is ~/Desktop; the
  // icon file name carries the version.
  EXPECT_EQ(plain.iconFile, home.path() + "/.local/share/murmelo/shortcut-icons/Murmelo-1.2.0.png");
  EXPECT_EQ(plain.markerFile, home.path() + "/.local/share/murmelo/shortcut-icons/shortcut-version.txt");
  EXPECT_EQ(plain.launchers, QStringList({home.path() + "/.local/share/applications/murmelo.desktop",
                                          home.path() + "/Desktop/murmelo.desktop"}));

  // user-dirs.dirs names the desktop folder, with $HOME expanded and the non-ASCII name kept.
  // XDG_DATA_HOME moves both the icon folder and the menu entry.
  writeText(home.path() + "/.config/user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + "/data");
  LauncherPaths custom = linuxLauncherPaths(env, QStringLiteral("1.2.0"));
  EXPECT_EQ(custom.iconDir, home.path() + "/data/murmelo/shortcut-icons");
  EXPECT_EQ(custom.launchers, QStringList({home.path() + "/data/applications/murmelo.desktop",
                                           home.path() + "/Рабочий стол/murmelo.desktop"}));

  // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
  env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("relative/data"));
  EXPECT_EQ(linuxLauncherPaths(env, QStringLiteral("1")).iconDir, home.path() + "/.local/share/murmelo/shortcut-icons");
}

TEST_F(LauncherRefresh, FirstStartRewritesExistingLaunchersThenWritesTheMarker) {
  const LauncherRefreshInputs in = inputs();
  writeText(in.paths.launchers[0], kEntry);  // the menu entry exists, the desktop one does not
  EXPECT_EQ(run(in), std::nullopt);
  // The program is quoted because of its space, %U is kept, and Icon now points at the versioned
  // icon file.
  EXPECT_EQ(readText(in.paths.launchers[0]),
            "[Desktop Entry]\nName=Murmelo\nExec=\"/opt/My Murmelo/murmelo\" %U\nIcon=" + in.paths.iconFile + "\n");
  EXPECT_FALSE(QFile::exists(in.paths.launchers[1])) << "a launcher is never created";
  EXPECT_EQ(readText(in.paths.iconFile), "icon-bytes");
  EXPECT_EQ(readText(in.paths.markerFile), "1.2.0");
  EXPECT_EQ(notifications, 1);

  // The second start of the same version writes the icon again and nothing else.
  QFile::remove(in.paths.iconFile);
  writeText(in.paths.launchers[0], kEntry);
  EXPECT_EQ(run(in), std::nullopt);
  // rewrites staying at 1 shows that the rewrite step was skipped because the marker already holds
  // 1.2.0.
  EXPECT_EQ(rewrites, 1);
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(readText(in.paths.launchers[0]), kEntry);
  EXPECT_EQ(readText(in.paths.iconFile), "icon-bytes");

  // A marker with a line end still counts; a new version refreshes again.
  writeText(in.paths.markerFile, "1.2.0\n");
  // The trailing line end is ignored when the marker is compared with the version.
  EXPECT_EQ(run(in), std::nullopt);
  EXPECT_EQ(rewrites, 1);
  // The new version has its own icon path, and the rewrite runs again and replaces the marker
  // text.
  EXPECT_EQ(run(inputs(QStringLiteral("1.3.0"))), std::nullopt);
  EXPECT_EQ(rewrites, 2);
  EXPECT_EQ(readText(in.paths.markerFile), "1.3.0");
}

TEST_F(LauncherRefresh, AFailedRewriteLeavesNoMarkerSoTheNextStartTriesAgain) {
  const LauncherRefreshInputs in = inputs();
  // The callback sets a reason and returns false. refreshLaunchers prefixes the reason with
  // "launcher rewrite: ", writes no marker and skips the notification.
  const auto error = refreshLaunchers(
      in, [](const QStringList&, const QString&, const QString&, QString* why) { return *why = "disk full", false; },
      [this](const LauncherPaths&) { ++notifications; });
  EXPECT_EQ(error, QString("launcher rewrite: disk full"));
  EXPECT_FALSE(QFile::exists(in.paths.markerFile));
  EXPECT_EQ(notifications, 0);
  // The next run, with the real rewrite, succeeds and writes the marker.
  EXPECT_EQ(run(in), std::nullopt);
  EXPECT_EQ(readText(in.paths.markerFile), "1.2.0");
}

TEST_F(LauncherRefresh, OneLauncherThatCannotBeReadDoesNotStopTheOther) {
  const LauncherRefreshInputs in = inputs();
  // A folder at the menu entry path cannot be read as a launcher; the desktop launcher is still
  // rewritten and the run counts as a success.
  QDir().mkpath(in.paths.launchers[0]);  // a folder where the menu entry should be
  writeText(in.paths.launchers[1], kEntry);
  EXPECT_EQ(run(in), std::nullopt);
  EXPECT_TRUE(readText(in.paths.launchers[1]).contains("Exec=\"/opt/My Murmelo/murmelo\" %U"));
  EXPECT_EQ(readText(in.paths.markerFile), "1.2.0");
}

TEST_F(LauncherRefresh, AnIconFolderThatCannotBeMadeEndsTheRefreshWithItsText) {
  const LauncherRefreshInputs in = inputs();
  // A plain file where the app data folder belongs makes the icon folder impossible to create, so
  // the refresh stops before any rewrite.
  writeText(home.path() + "/.local/share/murmelo", "a file, not a folder");
  const auto error = run(in);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->startsWith("create icon dir: ")) << error->toStdString();
  EXPECT_EQ(rewrites, 0);

  LauncherRefreshInputs unknown = inputs();
  // An empty executable path ends the refresh with an error starting "current_exe: ".
  unknown.executable.clear();
  EXPECT_TRUE(run(unknown)->startsWith("current_exe: "));
}

}  // namespace
}  // namespace murmelo
