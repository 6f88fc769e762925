#pragma once
// Observes the keys of an X11 desktop through XInput2 raw key events on the
// root window, on a connection of its own. Raw events are delivered to every
// client that asks for them, so the focused program still gets its keys;
// nothing is grabbed.

#include "shortcuts/key_watcher.h"

#include <QSocketNotifier>

#include <memory>
#include <vector>

struct xcb_connection_t;

namespace murmelo {

class X11KeyWatcher final : public KeyWatcher {
 public:
  X11KeyWatcher() = default;
  ~X11KeyWatcher() override;

  QString start(KeyListener listener) override;
  void stop() override;

 private:
  [[nodiscard]] bool loadKeyboardMap();
  void readEvents();

  xcb_connection_t* connection_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  KeyListener listener_;
  std::uint8_t inputOpcode_ = 0;
  int firstKeycode_ = 0;
  std::vector<PhysicalKey> keys_;  // by key code - firstKeycode_
};

}  // namespace murmelo
