#include "shortcuts/x11_key_names.h"

#include <X11/keysym.h>

#include <array>
#include <utility>

namespace murmelo {
namespace {

constexpr std::array<std::pair<std::uint32_t, const char*>, 27> kNamedKeys = {{
    {XK_space, "Space"},
    {XK_Return, "Enter"},
    {XK_Tab, "Tab"},
    {XK_ISO_Left_Tab, "Tab"},
    {XK_BackSpace, "Backspace"},
    {XK_Escape, "Escape"},
    {XK_Insert, "Insert"},
    {XK_Delete, "Delete"},
    {XK_Home, "Home"},
    {XK_End, "End"},
    {XK_Prior, "PageUp"},
    {XK_Next, "PageDown"},
    {XK_Up, "ArrowUp"},
    {XK_Down, "ArrowDown"},
    {XK_Left, "ArrowLeft"},
    {XK_Right, "ArrowRight"},
    {XK_minus, "Minus"},
    {XK_equal, "Equal"},
    {XK_bracketleft, "BracketLeft"},
    {XK_bracketright, "BracketRight"},
    {XK_backslash, "Backslash"},
    {XK_semicolon, "Semicolon"},
    {XK_apostrophe, "Quote"},
    {XK_grave, "Backquote"},
    {XK_comma, "Comma"},
    {XK_period, "Period"},
    {XK_slash, "Slash"},
}};

constexpr std::array<std::pair<std::uint32_t, unsigned>, 8> kModifierKeys = {{
    {XK_Control_L, kControl},
    {XK_Control_R, kControl},
    {XK_Alt_L, kAlt},
    {XK_Alt_R, kAlt},
    {XK_Shift_L, kShift},
    {XK_Shift_R, kShift},
    {XK_Super_L, kMeta},
    {XK_Super_R, kMeta},
}};

// Where the first group of the map is not Latin (a Russian-only layout, say), letters and some
// punctuation have no Latin symbol; the key code itself still names the physical key. These are the
// Linux input codes of those keys, which the X server's key codes follow with an offset of 8.
constexpr int kEvdevOffset = 8;
constexpr std::array<std::pair<int, const char*>, 35> kEvdevKeys = {{
    {16, "Q"},         {17, "W"},      {18, "E"},           {19, "R"},
    {20, "T"},         {21, "Y"},      {22, "U"},           {23, "I"},
    {24, "O"},         {25, "P"},      {30, "A"},           {31, "S"},
    {32, "D"},         {33, "F"},      {34, "G"},           {35, "H"},
    {36, "J"},         {37, "K"},      {38, "L"},           {44, "Z"},
    {45, "X"},         {46, "C"},      {47, "V"},           {48, "B"},
    {49, "N"},         {50, "M"},      {26, "BracketLeft"}, {27, "BracketRight"},
    {39, "Semicolon"}, {40, "Quote"},  {41, "Backquote"},   {43, "Backslash"},
    {51, "Comma"},     {52, "Period"}, {53, "Slash"},
}};

QString evdevKeyName(int code) {
  for (const auto& [evdev, name] : kEvdevKeys) {
    if (evdev + kEvdevOffset == code) return QString::fromLatin1(name);
  }
  return {};
}

QString keyName(std::uint32_t sym) {
  if (sym >= XK_a && sym <= XK_z) return QString(QChar(char16_t(u'A' + (sym - XK_a))));
  if (sym >= XK_A && sym <= XK_Z) return QString(QChar(char16_t(u'A' + (sym - XK_A))));
  if (sym >= XK_0 && sym <= XK_9) return QString(QChar(char16_t(u'0' + (sym - XK_0))));
  if (sym >= XK_F1 && sym <= XK_F24) return QStringLiteral("F%1").arg(sym - XK_F1 + 1);
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return QStringLiteral("Numpad%1").arg(sym - XK_KP_0);
  for (const auto& [named, name] : kNamedKeys) {
    if (named == sym) return QString::fromLatin1(name);
  }
  return {};
}

}  // namespace

PhysicalKey x11PhysicalKey(int code, std::span<const std::uint32_t> keysyms) {
  PhysicalKey key{.code = code};
  if (keysyms.empty()) return key;
  for (const auto& [sym, bit] : kModifierKeys) {
    if (sym == keysyms[0]) {
      key.modifier = bit;
      return key;
    }
  }
  // The keypad's digits sit on the shifted (NumLock) level; they win over
  // the navigation names of the unshifted level.
  for (const std::uint32_t sym : keysyms.first(std::min<std::size_t>(keysyms.size(), 2))) {
    if (sym >= XK_KP_0 && sym <= XK_KP_9) {
      key.name = keyName(sym);
      return key;
    }
  }
  key.name = keyName(keysyms[0]);
  if (key.name.isEmpty() && keysyms[0] > 0xff) key.name = evdevKeyName(code);
  return key;
}

}  // namespace murmelo
