/*
 * Turns 16-bit mono PCM samples into a complete RIFF/WAVE file in memory. Little-endian helpers
 * append integers and four-character tags to one growing buffer, and waveFile writes the header
 * fields in the fixed order the format expects, followed by the raw samples.
 */
#include "wave_file.h"

namespace soundgen {

namespace {

// Writes the lowest byte first: 0x12345678 becomes 78 56 34 12.
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put16(std::vector<unsigned char>& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

// Takes the literal with its terminator (five chars) but writes only the four tag characters.
void putTag(std::vector<unsigned char>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

}  // namespace

std::vector<unsigned char> waveFile(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<unsigned char> out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  // Counts everything after this field: the WAVE tag (4), the format chunk (24) and the data
  // header (8) make 36, plus the sample bytes.
  put32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, sampleRate);
  put32(out, sampleRate * 2);  // bytes per second
  put16(out, 2);               // bytes per frame
  put16(out, 16);              // bits per sample
  putTag(out, "data");
  put32(out, dataBytes);
  // The cast keeps the two's-complement bits, so -1 is written as FF FF.
  for (auto s : samples) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace soundgen
