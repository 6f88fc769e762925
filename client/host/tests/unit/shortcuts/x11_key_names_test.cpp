/*
 * These tests check x11PhysicalKey, which turns a key code and its keysym list into a PhysicalKey.
 * Letters, digits, function keys, numpad keys and named keys get shortcut names. Modifiers get
 * their modifier bit and no name. Keys the mapping does not cover get neither. When the first
 * group is Cyrillic, the name comes from the key code, meaning the Latin key at that position.
 */
#include "shortcuts/x11_key_names.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

namespace murmelo {
namespace {

struct KeyCase {
  std::vector<std::uint32_t> keysyms;  // unshifted, shifted
  unsigned modifier;
  const char* name;
  // The default code applies to every case that gives none. Only the last four cases set their own
  // code.
  int code = 70;
};

class X11KeyNames : public ::testing::TestWithParam<KeyCase> {};

TEST_P(X11KeyNames, NamesKeysAsShortcutTextsDo) {
  const auto& c = GetParam();
  const PhysicalKey key = x11PhysicalKey(c.code, c.keysyms);
  EXPECT_EQ(key.code, c.code);
  EXPECT_EQ(key.modifier, c.modifier);
  EXPECT_EQ(key.name, QString::fromLatin1(c.name));
}

// The numpad names come from the digit keysym, for example KP_End/KP_1 gives Numpad1. The same
// Cyrillic keysyms give no name under the default code but give "A" under code 38. CapsLock stays
// unnamed even under its own code.
INSTANTIATE_TEST_SUITE_P(
    Cases, X11KeyNames,
    ::testing::Values(KeyCase{{XK_a, XK_A}, 0, "A"}, KeyCase{{XK_z, XK_Z}, 0, "Z"}, KeyCase{{XK_1, XK_exclam}, 0, "1"},
                      KeyCase{{XK_F8, XK_F8}, 0, "F8"}, KeyCase{{XK_F24}, 0, "F24"},
                      KeyCase{{XK_KP_End, XK_KP_1}, 0, "Numpad1"}, KeyCase{{XK_KP_Insert, XK_KP_0}, 0, "Numpad0"},
                      KeyCase{{XK_Home}, 0, "Home"}, KeyCase{{XK_space}, 0, "Space"}, KeyCase{{XK_Return}, 0, "Enter"},
                      KeyCase{{XK_Prior}, 0, "PageUp"}, KeyCase{{XK_apostrophe, XK_quotedbl}, 0, "Quote"},
                      KeyCase{{XK_grave, XK_asciitilde}, 0, "Backquote"}, KeyCase{{XK_Control_R}, kControl, ""},
                      KeyCase{{XK_Alt_L, XK_Meta_L}, kAlt, ""}, KeyCase{{XK_Shift_L}, kShift, ""},
                      KeyCase{{XK_Super_L}, kMeta, ""}, KeyCase{{XK_Caps_Lock}, 0, ""},
                      KeyCase{{XK_Cyrillic_ef, XK_Cyrillic_EF}, 0, ""}, KeyCase{{}, 0, ""},
                      // a Cyrillic first group: the key code names the Latin key in that place
                      KeyCase{{XK_Cyrillic_ef, XK_Cyrillic_EF}, 0, "A", 38},
                      KeyCase{{XK_Cyrillic_ha, XK_Cyrillic_HA}, 0, "BracketLeft", 34},
                      KeyCase{{XK_Cyrillic_be, XK_Cyrillic_BE}, 0, "Comma", 59}, KeyCase{{XK_Caps_Lock}, 0, "", 66}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace murmelo
