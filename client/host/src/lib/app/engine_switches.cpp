#include "app/engine_switches.h"

#include <QByteArray>
#include <QList>

namespace murmelo {

namespace {

constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// The main window stays hidden until the page asks to be shown, and it hides
// in the tray later on. The engine would run a hidden page's timers once a
// second at most, which stretches the page's start-up to its fail-safe and
// late-fires its connection timers while the window is away.
const QList<QByteArray> kRequiredSwitches = {QByteArrayLiteral("--disable-background-timer-throttling")};

}  // namespace

void applyEngineSwitches() {
  // The engine takes its switches from this variable when it is set, and
  // then ignores the program's own arguments; so they go here.
  QByteArray flags = qgetenv(kFlagsVariable).trimmed();
  const QList<QByteArray> present = flags.split(' ');
  for (const QByteArray& required : kRequiredSwitches) {
    if (present.contains(required)) continue;
    if (!flags.isEmpty()) flags += ' ';
    flags += required;
  }
  qputenv(kFlagsVariable, flags);
}

bool engineRunsWithoutGpu() { return qgetenv(kFlagsVariable).split(' ').contains(QByteArrayLiteral("--disable-gpu")); }

}  // namespace murmelo
