#pragma once
// A RIFF/WAVE file: PCM, mono, 16-bit, the format chunk directly followed by
// the data chunk (44-byte header).

#include <cstdint>
#include <vector>

namespace soundgen {

std::vector<unsigned char> waveFile(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate);

}  // namespace soundgen
