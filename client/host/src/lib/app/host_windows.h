#pragma once
// The host's two windows, looked up by label, and the hand-offs between
// them: the page's finish_startup, the fail-safe reveal and a second start.

#include "app/host_window.h"
#include "bridge/host_command.h"

#include <QPointer>

namespace murmelo {

struct HostWindows {
  QPointer<HostWindow> main;
  QPointer<HostWindow> splash;  // gone once closed
};

// Shows and focuses the main window, then closes the splash.
CommandOutcome finishStartup(HostWindows& windows);

// Shows the main window unless it is visible already, then closes the splash.
void failSafeReveal(HostWindows& windows);

// Another start of the program: the splash comes to the front while start-up
// is in progress, otherwise the main window is restored.
void handleSecondStart(HostWindows& windows);

// The tray's "show" item and a left click on the tray icon.
void restoreMainWindow(HostWindows& windows);

// The finish_startup host command, bound to these windows.
HostCommand finishStartupCommand(HostWindows& windows);

}  // namespace murmelo
