#include "shortcuts/key_watcher.h"

namespace murmelo {

// Not built for Windows yet: push-to-talk falls back to the window's own key events there.
std::unique_ptr<KeyWatcher> makePlatformKeyWatcher() {
  return makeUnavailableKeyWatcher(QStringLiteral("Глобальные клавиши пока не поддерживаются в этой сборке"));
}

}  // namespace murmelo
