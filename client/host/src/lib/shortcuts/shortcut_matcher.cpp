/*
 * Tracks held modifier keys by native code, and a pressed flag for each registered shortcut.
 * keyChanged updates the held set for modifier keys. For other keys it compares the key name and
 * the held modifiers against each entry, flips the pressed flags, and then reports the changes to
 * the listener in sorted order.
 */
#include "shortcuts/shortcut_matcher.h"

#include <QStringList>

namespace murmelo {

QString shortcutStateName(ShortcutState state) {
  return state == ShortcutState::Pressed ? QStringLiteral("Pressed") : QStringLiteral("Released");
}

ShortcutMatcher::ShortcutMatcher(Listener listener) : listener_(std::move(listener)) {}

void ShortcutMatcher::add(const QString& shortcut, const Accelerator& accelerator) {
  // insert replaces an existing entry, which resets its pressed flag without reporting a release.
  shortcuts_.insert(shortcut, Entry{accelerator, false});
}

void ShortcutMatcher::remove(const QString& shortcut) { shortcuts_.remove(shortcut); }

bool ShortcutMatcher::contains(const QString& shortcut) const { return shortcuts_.contains(shortcut); }

unsigned ShortcutMatcher::heldModifiers() const {
  unsigned held = 0;
  // Held keys are stored by code, so with both Control keys down, releasing one still leaves
  // kControl held.
  for (const auto& [code, bit] : heldModifierKeys_) held |= bit;
  return held;
}

void ShortcutMatcher::keyChanged(const PhysicalKey& key, bool down) {
  if (key.modifier != 0) {
    if (down) {
      heldModifierKeys_[key.code] = key.modifier;
    } else {
      heldModifierKeys_.erase(key.code);
    }
    return;
  }
  if (key.name.isEmpty()) return;
  const unsigned modifiers = heldModifiers();
  // Collected first: the listener may add or remove shortcuts.
  QStringList changed;
  for (auto it = shortcuts_.begin(); it != shortcuts_.end(); ++it) {
    Entry& entry = it.value();
    if (entry.accelerator.key != key.name) continue;
    // A key-down while already pressed keeps the shortcut pressed (auto-repeat). Otherwise the
    // modifiers must match exactly: with Control and Shift held, "Control+F8" stays unpressed.
    const bool pressed = down ? (entry.pressed || entry.accelerator.modifiers == modifiers) : false;
    if (pressed == entry.pressed) continue;
    entry.pressed = pressed;
    changed.push_back(it.key());
  }
  // Sorting gives a fixed report order, since QHash iteration order is not defined.
  changed.sort();
  const ShortcutState state = down ? ShortcutState::Pressed : ShortcutState::Released;
  for (const QString& shortcut : changed) listener_(shortcut, state);
}

void ShortcutMatcher::releaseAll() {
  heldModifierKeys_.clear();
  QStringList released;
  for (auto it = shortcuts_.begin(); it != shortcuts_.end(); ++it) {
    if (!it.value().pressed) continue;
    it.value().pressed = false;
    released.push_back(it.key());
  }
  released.sort();
  for (const QString& shortcut : released) listener_(shortcut, ShortcutState::Released);
}

void ShortcutMatcher::clear() {
  shortcuts_.clear();
  heldModifierKeys_.clear();
}

}  // namespace murmelo
