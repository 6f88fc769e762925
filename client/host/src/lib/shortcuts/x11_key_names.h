#pragma once
// What a key of the X keyboard map is called in shortcut texts.

#include "shortcuts/shortcut_matcher.h"

#include <cstdint>
#include <span>

namespace murmelo {

// `keysyms` are the symbols of one key code in the first group (unshifted,
// then shifted). Gives the key's modifier bit or shortcut name; both are
// empty for keys that cannot be part of a shortcut.
PhysicalKey x11PhysicalKey(int code, std::span<const std::uint32_t> keysyms);

}  // namespace murmelo
