#pragma once
// The host's global-shortcut facility: the page registers shortcut texts and
// hears "Pressed" and "Released" for them while any window has the focus.
// Keys are observed only while at least one shortcut is registered.

#include "shortcuts/key_watcher.h"
#include "shortcuts/shortcut_matcher.h"

#include <QObject>
#include <QString>

#include <memory>

namespace murmelo {

class GlobalShortcuts : public QObject {
  Q_OBJECT
 public:
  explicit GlobalShortcuts(std::unique_ptr<KeyWatcher> watcher, QObject* parent = nullptr);
  ~GlobalShortcuts() override;

  // Empty text on success (also when already registered), else why not.
  [[nodiscard]] QString registerShortcut(const QString& shortcut);
  // Unregistering a shortcut that is not registered succeeds.
  void unregisterShortcut(const QString& shortcut);
  [[nodiscard]] bool isRegistered(const QString& shortcut) const;
  // Lets go of everything, as when the page that registered goes away.
  void unregisterAll();

 signals:
  // `state` is "Pressed" or "Released".
  void shortcutEvent(const QString& shortcut, const QString& state);

 private:
  void stopWatchingWhenIdle();

  std::unique_ptr<KeyWatcher> watcher_;
  ShortcutMatcher matcher_;
  bool watching_ = false;
};

}  // namespace murmelo
