/*
 * Parses shortcut texts into a set of modifier bits and one canonical key name. parseAccelerator
 * splits the text on '+' and maps every part but the last to a modifier bit through the alias
 * table. It hands the last part to canonicalKeyName, which accepts a single letter or digit, a
 * named key, F1–F24 or Numpad0–Numpad9 and returns the name's canonical spelling.
 */
#include "shortcuts/accelerator.h"

#include <QStringList>

#include <array>
#include <utility>

namespace murmelo {
namespace {

// These spellings are the canonical ones: a match is returned as written here, whatever case the
// input used.
constexpr std::array<const char*, 26> kNamedKeys = {
    "Space",        "Enter",     "Tab",       "Backspace", "Escape",    "Insert",     "Delete", "Home",  "End",
    "PageUp",       "PageDown",  "ArrowUp",   "ArrowDown", "ArrowLeft", "ArrowRight", "Minus",  "Equal", "BracketLeft",
    "BracketRight", "Backslash", "Semicolon", "Quote",     "Backquote", "Comma",      "Period", "Slash",
};

// Several aliases map to one bit, so "Ctrl+Control+A" simply sets kControl.
constexpr std::array<std::pair<const char*, unsigned>, 9> kModifierNames = {{
    {"Control", kControl},
    {"Ctrl", kControl},
    {"CommandOrControl", kControl},
    {"CmdOrCtrl", kControl},
    {"Alt", kAlt},
    {"Shift", kShift},
    {"Meta", kMeta},
    {"Super", kMeta},
    {"Win", kMeta},
}};

// "F1".."F24", "Numpad0".."Numpad9": the prefix and a number in range.
QString numberedKey(const QString& name, const QString& prefix, int low, int high) {
  // A bare prefix such as "F" has no number to read.
  if (!name.startsWith(prefix, Qt::CaseInsensitive) || name.size() == prefix.size()) return {};
  const QString digits = name.mid(prefix.size());
  // Leading zeros are refused, so "F08" is not taken for "F8"; "Numpad0" still passes because its
  // digits are one character.
  if (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) return {};
  bool ok = false;
  const int number = digits.toInt(&ok);
  // toInt accepts a leading '+', so "F+8" would otherwise be read as 8.
  if (!ok || number < low || number > high || digits.startsWith(QLatin1Char('+'))) return {};
  // The result is rebuilt from the prefix rather than taken from the input, so "f12" comes back as
  // "F12".
  return prefix + QString::number(number);
}

unsigned modifierBit(const QString& name) {
  for (const auto& [text, bit] : kModifierNames) {
    if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return bit;
  }
  // Zero means no modifier has this name; parseAccelerator treats it as an error.
  return 0;
}

}  // namespace

QString canonicalKeyName(const QString& name) {
  // A single character is accepted only as A–Z or 0–9 after upper-casing: "a" gives "A", and "-"
  // gives empty because that key must be written "Minus".
  if (name.size() == 1) {
    const QChar c = name.at(0).toUpper();
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
      return QString(c);
    }
    return {};
  }
  for (const char* key : kNamedKeys) {
    if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return QString::fromLatin1(key);
  }
  if (QString key = numberedKey(name, QStringLiteral("F"), 1, 24); !key.isEmpty()) return key;
  return numberedKey(name, QStringLiteral("Numpad"), 0, 9);
}

std::optional<Accelerator> parseAccelerator(const QString& text, QString* error) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    *error = QStringLiteral("Пустое сочетание клавиш");
    return std::nullopt;
  }
  // A trailing '+', as in "Control+", leaves an empty last part that canonicalKeyName rejects.
  const QStringList parts = trimmed.split(QLatin1Char('+'));
  Accelerator accelerator;
  // Every part but the last must be a modifier, and the bits are OR-ed, so "Shift+Control+F8" and
  // "Control+Shift+F8" give the same accelerator.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const unsigned bit = modifierBit(parts[i].trimmed());
    if (bit == 0) {
      *error = QStringLiteral("Неизвестный модификатор в сочетании: %1").arg(parts[i].trimmed());
      return std::nullopt;
    }
    accelerator.modifiers |= bit;
  }
  accelerator.key = canonicalKeyName(parts.last().trimmed());
  if (accelerator.key.isEmpty()) {
    *error = QStringLiteral("Эту клавишу нельзя назначить глобально: %1").arg(parts.last().trimmed());
    return std::nullopt;
  }
  return accelerator;
}

}  // namespace murmelo
