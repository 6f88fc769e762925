/*
 * Connects a key watcher to a shortcut matcher and re-emits the matcher's reports as shortcutEvent
 * with "Pressed" or "Released". The watcher starts on the first successful registration and stops
 * once no shortcut is left.
 */
#include "shortcuts/global_shortcuts.h"

namespace murmelo {

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<KeyWatcher> watcher, QObject* parent)
    : QObject(parent), watcher_(std::move(watcher)), matcher_([this](const QString& shortcut, ShortcutState state) {
        emit shortcutEvent(shortcut, shortcutStateName(state));
      }) {}

GlobalShortcuts::~GlobalShortcuts() { watcher_->stop(); }

QString GlobalShortcuts::registerShortcut(const QString& shortcut) {
  QString error;
  const std::optional<Accelerator> accelerator = parseAccelerator(shortcut, &error);
  if (!accelerator) return error;
  // This check comes after parsing, so an invalid text still reports its parse error. A text
  // already registered succeeds without touching the watcher or its entry.
  if (matcher_.contains(shortcut)) return {};
  // If start fails, the shortcut is not added, so the matcher stays empty and watching_ stays
  // false.
  if (!watching_) {
    const QString failure =
        watcher_->start([this](const PhysicalKey& key, bool down) { matcher_.keyChanged(key, down); });
    if (!failure.isEmpty()) return failure;
    watching_ = true;
  }
  matcher_.add(shortcut, *accelerator);
  return {};
}

void GlobalShortcuts::unregisterShortcut(const QString& shortcut) {
  matcher_.remove(shortcut);
  stopWatchingWhenIdle();
}

bool GlobalShortcuts::isRegistered(const QString& shortcut) const { return matcher_.contains(shortcut); }

void GlobalShortcuts::unregisterAll() {
  matcher_.clear();
  stopWatchingWhenIdle();
}

void GlobalShortcuts::stopWatchingWhenIdle() {
  if (!watching_ || !matcher_.isEmpty()) return;
  watcher_->stop();
  // No shortcuts are left at this point, so this only forgets held modifier keys. Without it,
  // those keys would still count as held when watching starts again.
  matcher_.releaseAll();
  watching_ = false;
}

}  // namespace murmelo
