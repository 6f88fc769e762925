#pragma once
// Renders a sound's notes as a chime: a quick strike, then a decaying tail.

#include "tone_table.h"

#include <cstdint>
#include <vector>

namespace soundgen {

inline constexpr int kSampleRate = 44100;

std::vector<std::int16_t> renderChime(const SoundSpec& sound);

}  // namespace soundgen
