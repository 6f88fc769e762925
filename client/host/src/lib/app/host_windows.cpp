/*
 * Coordinates the main and splash windows through guarded pointers that turn null once a window is
 * deleted, so each step checks a window before touching it. finish_startup, the fail-safe timer
 * and a second start each bring the right window forward.
 */
#include "app/host_windows.h"

#include "app/failure_text.h"

namespace murmelo {

namespace {

void closeSplash(HostWindows& windows) {
  if (windows.splash) windows.splash->close();
}

}  // namespace

CommandOutcome finishStartup(HostWindows& windows) {
  if (windows.main) {
    HostWindow* main = windows.main;
    // A show that leaves the window invisible becomes the warning Qt logged during it, or the
    // fallback text.
    const QString failure = failureTextOf(
        [main] {
          main->show();
          return main->isVisible();
        },
        QStringLiteral("Не удалось показать главное окно"));
    // The splash stays; the fail-safe reveal closes it and tries the window again.
    if (!failure.isEmpty()) return CommandOutcome::failure(failure);
    main->focus();
  }
  closeSplash(windows);
  return CommandOutcome::success();
}

void failSafeReveal(HostWindows& windows) {
  if (windows.main && !windows.main->isVisible()) windows.main->showAndFocus();
  closeSplash(windows);
}

void handleSecondStart(HostWindows& windows) {
  if (windows.splash && windows.splash->isVisible()) {
    windows.splash->showAndFocus();
    return;
  }
  restoreMainWindow(windows);
}

void restoreMainWindow(HostWindows& windows) {
  if (windows.main) windows.main->restoreAndFocus();
}

HostCommand finishStartupCommand(HostWindows& windows) {
  // The lambda keeps a reference to windows, which must outlive the dispatcher holding this
  // command.
  return HostCommand{QStringLiteral("finish_startup"), {}, false, [&windows](const CommandContext&) {
                       return finishStartup(windows);
                     }};
}

}  // namespace murmelo
