#pragma once
// The shortcut texts the page registers: modifier names, then one key name,
// joined by "+" (for example "Control+Shift+F8"). Key names name physical keys,
// so a shortcut means the same key whatever the keyboard layout.

#include <QString>

#include <optional>

namespace murmelo {

enum ModifierBit : unsigned {
  kControl = 1u << 0,
  kAlt = 1u << 1,
  kShift = 1u << 2,
  kMeta = 1u << 3,
};

struct Accelerator {
  unsigned modifiers = 0;  // ModifierBit values
  QString key;             // canonical key name, e.g. "F8", "A", "Numpad5", "Space"

  bool operator==(const Accelerator&) const = default;
};

// Parses a shortcut text. Modifier and key names are matched without regard
// to case; "Ctrl", "CommandOrControl" and "CmdOrCtrl" mean Control, "Super"
// and "Win" mean Meta. On failure returns nothing and sets `error` to a text
// fit for the page.
[[nodiscard]] std::optional<Accelerator> parseAccelerator(const QString& text, QString* error);

// The canonical spelling of a key name, or an empty text when it names no key
// that may be a shortcut.
[[nodiscard]] QString canonicalKeyName(const QString& name);

}  // namespace murmelo
