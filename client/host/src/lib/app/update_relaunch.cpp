/*
 * Lets the updater end this process and have a new binary started afterwards. The relaunch
 * callback stores the path in a shared string and exits the event loop; once the loop has ended,
 * startPendingBinary releases the single-instance lock and starts that path.
 */
#include "app/update_relaunch.h"

#include "app/single_instance.h"
#include "murmelo_version.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace murmelo {

UpdaterEnvironment UpdateRelaunch::environment(const QString& endpoint, const QString& publicKey) {
  // Copied into the callback so the string stays alive for as long as the updater holds the
  // environment.
  std::shared_ptr<QString> binary = binary_;
  return {
      .endpoint = endpoint,
      .publicKey = publicKey,
      .currentVersion = QString::fromLatin1(kVersion),
      .install = locateUserInstall(QCoreApplication::applicationFilePath(),
                                   QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
      .relaunch =
          [binary](const QString& path) {
            // The event loop's thread owns `binary` and ends the loop.
            QMetaObject::invokeMethod(
                qApp,
                [binary, path] {
                  *binary = path;
                  QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
          },
  };
}

void UpdateRelaunch::startPendingBinary(SingleInstance& instance) {
  // An empty path means no relaunch was requested.
  if (binary_->isEmpty()) return;
  // Released before the start, so the new process becomes the running copy instead of handing over
  // to this one.
  instance.release();
  if (!QProcess::startDetached(*binary_, {})) {
    std::fprintf(stderr, "Murmelo could not start the updated version: %s\n", qPrintable(*binary_));
  }
}

}  // namespace murmelo
