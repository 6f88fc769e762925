#pragma once
// Once per installed version, shortly after start, our existing launchers are
// pointed at the running executable and at an icon written for this version,
// so that a menu or desktop entry never keeps a stale path or icon after an
// update. Nothing here is shown to the user; failures are only reported.

#include "launchers/launcher_paths.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace murmelo {

struct LauncherRefreshInputs {
  QString executable;  // the running executable's full path; empty when unknown
  QString version;
  QByteArray icon;  // the application icon's file content
  LauncherPaths paths;
};

// Rewrites the launchers that exist; false with `error` when the rewrite as a
// whole failed (one launcher that cannot be saved does not count).
using LauncherRewriter =
    std::function<bool(const QStringList& launchers, const QString& executable, const QString& icon, QString* error)>;
// Tells the desktop that its entries changed.
using LauncherNotifier = std::function<void(const LauncherPaths& paths)>;

// The refresh; nullopt on success, the error text otherwise. The marker is
// written only after a successful rewrite, so a failed refresh runs again at
// the next start.
std::optional<QString> refreshLaunchers(const LauncherRefreshInputs& inputs, const LauncherRewriter& rewrite,
                                        const LauncherNotifier& notify);

// The in-process rewriter: each existing launcher is rewritten atomically; a
// launcher that cannot be read or saved is skipped.
bool rewriteExistingLaunchers(const QStringList& launchers, const QString& executable, const QString& icon,
                              QString* error);

// Runs the refresh for this process on its own thread after 900 ms; a failure
// goes to the error output only.
void startLauncherRefresh();

}  // namespace murmelo
