// The push builders live with the domain; realtime code may keep using this name.
#pragma once
#include "domain/push_frames.h"

namespace murmelo::realtime {
namespace push = murmelo::push;
}  // namespace murmelo::realtime
