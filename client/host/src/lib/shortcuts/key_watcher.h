#pragma once
// Observes the keys of the whole desktop, also while another program has the
// focus, without taking them away from it. Used by the global shortcuts.

#include "shortcuts/shortcut_matcher.h"

#include <QString>

#include <functional>
#include <memory>

namespace murmelo {

class KeyWatcher {
 public:
  using KeyListener = std::function<void(const PhysicalKey& key, bool down)>;

  virtual ~KeyWatcher() = default;
  // Starts reporting key changes on the caller's event loop. Returns an
  // empty text once observing, otherwise why it cannot.
  [[nodiscard]] virtual QString start(KeyListener listener) = 0;
  // Stops reporting; a later start() begins again.
  virtual void stop() = 0;
};

// A watcher for a desktop where keys cannot be observed; start() always fails with `reason`.
std::unique_ptr<KeyWatcher> makeUnavailableKeyWatcher(QString reason);

// The watcher of the desktop the host runs on.
std::unique_ptr<KeyWatcher> makePlatformKeyWatcher();

}  // namespace murmelo
