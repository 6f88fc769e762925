/*
 * Starts the Linux launcher refresh. The executable path, version, icon resource bytes and paths
 * are gathered on the calling thread. A detached thread then waits 900 ms and runs
 * refreshLaunchers with the in-process rewriter and update-desktop-database as notifier.
 */
#include "launchers/launcher_refresh.h"

#include "murmelo_version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <thread>

namespace murmelo {
namespace {

constexpr auto kRefreshDelay = std::chrono::milliseconds(900);
// The application icon at its largest packaged size.
constexpr char kIconResource[] = ":/murmelo/icons/128x128@2x.png";

// Menus read the applications folder's cache; refresh it where the tool exists.
void notifyDesktop(const LauncherPaths& paths) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  // Runs the tool on the folder of the first launcher, which is the applications folder from
  // linuxLauncherPaths, and waits at most five seconds.
  if (tool.isEmpty() || paths.launchers.isEmpty()) return;
  QProcess process;
  process.start(tool, {QStringLiteral("-q"), QFileInfo(paths.launchers.first()).absolutePath()});
  process.waitForFinished(5000);
}

}  // namespace

void startLauncherRefresh() {
  LauncherRefreshInputs inputs;
  inputs.executable = QCoreApplication::applicationFilePath();
  inputs.version = QString::fromUtf8(kVersion);
  QFile icon(QString::fromLatin1(kIconResource));
  // A resource that cannot be opened leaves the icon empty, and an empty icon file is still
  // written.
  if (icon.open(QIODevice::ReadOnly)) inputs.icon = icon.readAll();
  inputs.paths = linuxLauncherPaths(QProcessEnvironment::systemEnvironment(), inputs.version);
  // inputs is captured by copy, so the detached thread uses only its own data.
  std::thread([inputs] {
    std::this_thread::sleep_for(kRefreshDelay);
    if (const auto error = refreshLaunchers(inputs, rewriteExistingLaunchers, notifyDesktop)) {
      std::fprintf(stderr, "Murmelo shortcut refresh failed: %s\n", qPrintable(*error));
    }
  }).detach();
}

}  // namespace murmelo
