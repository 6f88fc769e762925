/*
 * Locates the sample data of a RIFF/WAVE buffer. It reads each chunk's tag and little-endian
 * length and jumps from chunk header to chunk header, checking every read against the buffer size.
 */
#include "commands/wave_chunks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace murmelo {

namespace {

// Returns false, rather than reading past the end, when fewer than four bytes remain at `at`.
bool tagAt(std::span<const unsigned char> file, std::size_t at, const char (&tag)[5]) {
  return at + 4 <= file.size() && std::memcmp(file.data() + at, tag, 4) == 0;
}

std::uint32_t littleEndian32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

std::optional<WaveDataRange> findWaveData(std::span<const unsigned char> file) {
  if (!tagAt(file, 0, "RIFF") || !tagAt(file, 8, "WAVE")) return std::nullopt;

  // 64-bit positions: a declared length near 4 GiB must not wrap around.
  std::uint64_t at = 12;
  while (at + 8 <= file.size()) {
    const std::uint32_t length = littleEndian32(file.data() + at + 4);
    const std::uint64_t body = at + 8;
    if (tagAt(file, static_cast<std::size_t>(at), "data")) {
      // The declared length is clamped to what the buffer holds: a declared 1000 with 600 bytes
      // after the header gives length 600.
      const std::uint64_t available = file.size() - body;
      return WaveDataRange{static_cast<std::size_t>(body),
                           static_cast<std::size_t>(std::min<std::uint64_t>(length, available))};
    }
    // The next header follows the body plus one pad byte when the length is odd: a 3-byte chunk at
    // 12 has its body at 20, so the walk moves to 24.
    at = body + length + (length & 1u);
  }
  return std::nullopt;
}

}  // namespace murmelo
