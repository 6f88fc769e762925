#include "shortcuts/key_watcher.h"
#include "shortcuts/key_watcher_x11.h"

#include <QGuiApplication>

namespace murmelo {

// X11 sessions are observed through XInput2. A Wayland session needs the
// desktop portal's global shortcuts, which belong in their own files.
std::unique_ptr<KeyWatcher> makePlatformKeyWatcher() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return std::make_unique<X11KeyWatcher>();
  return makeUnavailableKeyWatcher(QStringLiteral("Глобальные клавиши доступны только в сеансе X11"));
}

}  // namespace murmelo
