#pragma once
// Turns the keys the desktop reports into the events of the registered
// shortcuts. A shortcut is pressed when its key goes down while exactly its
// modifiers are held, and released when that key comes up, whatever the
// modifiers are by then. Repeated key-downs of a held key report nothing.

#include "shortcuts/accelerator.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>

namespace murmelo {

enum class ShortcutState { Pressed, Released };

QString shortcutStateName(ShortcutState state);  // "Pressed" or "Released"

// One physical key as the platform reports it: its native code, and either a
// modifier bit (for the Control, Alt, Shift and Meta keys of either side) or
// its canonical key name (empty for keys that cannot be shortcuts).
struct PhysicalKey {
  int code = 0;
  unsigned modifier = 0;
  QString name;
};

class ShortcutMatcher {
 public:
  using Listener = std::function<void(const QString& shortcut, ShortcutState state)>;

  explicit ShortcutMatcher(Listener listener);

  // `shortcut` is the text as the page registered it; it names the events.
  void add(const QString& shortcut, const Accelerator& accelerator);
  void remove(const QString& shortcut);
  [[nodiscard]] bool contains(const QString& shortcut) const;
  [[nodiscard]] bool isEmpty() const { return shortcuts_.isEmpty(); }

  void keyChanged(const PhysicalKey& key, bool down);
  // Forgets every held key, reporting held shortcuts as released.
  void releaseAll();
  // Forgets every shortcut and held key, reporting nothing.
  void clear();

 private:
  unsigned heldModifiers() const;

  struct Entry {
    Accelerator accelerator;
    bool pressed = false;
  };
  Listener listener_;
  QHash<QString, Entry> shortcuts_;
  std::map<int, unsigned> heldModifierKeys_;  // native code -> modifier bit
};

}  // namespace murmelo
