#pragma once
// Finds the sample data of a RIFF/WAVE file without trusting its lengths.

#include <cstddef>
#include <optional>
#include <span>

namespace murmelo {

struct WaveDataRange {
  std::size_t offset = 0;
  std::size_t length = 0;  // never reaches past the end of the buffer
};

// Walks the chunks after the "RIFF....WAVE" header; odd chunk lengths are
// followed by one pad byte. Gives the first "data" chunk, cut to the buffer,
// or nothing for a buffer that is not WAVE or has no data chunk in reach.
std::optional<WaveDataRange> findWaveData(std::span<const unsigned char> file);

}  // namespace murmelo
