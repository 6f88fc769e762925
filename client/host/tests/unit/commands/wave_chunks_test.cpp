/*
 * Tests findWaveData, which walks the RIFF chunks of a WAVE buffer and returns the offset and
 * length of the data chunk's contents. The helpers build buffers by hand, so a declared chunk
 * length can differ from the bytes present. The cases cover pad bytes after odd chunks, data cut
 * short, huge lengths, truncated headers and wrong signatures. Every range found must lie inside
 * the buffer.
 */
#include "commands/wave_chunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace murmelo {
namespace {

using Bytes = std::vector<unsigned char>;

// A chunk whose declared length may differ from the bytes it carries.
Bytes chunk(const std::string& id, std::uint32_t declared, std::size_t carried, bool pad = false) {
  // The id, then the declared length as 4 little-endian bytes, then the filler bytes carried, then
  // an optional zero pad byte after odd-sized content.
  Bytes out(id.begin(), id.end());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(declared >> (8 * i)));
  out.insert(out.end(), carried, 0x11);
  if (pad) out.push_back(0);
  return out;
}

Bytes wave(std::initializer_list<Bytes> chunks) {
  // The RIFF size field stays zero, and the accepted cases show that the walker does not check it.
  Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

struct WalkCase {
  const char* name;
  Bytes file;
  std::optional<WaveDataRange> expected;
};

TEST(WaveChunks, WalksWellFormedAndMalformedBuffers) {
  const Bytes plain = wave({chunk("fmt ", 16, 16), chunk("data", 8, 8)});
  Bytes truncatedHeader = wave({chunk("fmt ", 16, 16)});
  // Only 6 of the 8 bytes of a data chunk header are present.
  truncatedHeader.insert(truncatedHeader.end(), {'d', 'a', 't', 'a', 8, 0});

  // Offsets: plain is 12 + 8 + 16 + 8 = 44. The odd LIST chunk is 12 + 8 + 3 + 1 pad byte + 8 =
  // 32. A lone data chunk starts at 12 + 8 = 20. A length near 2^32 must be refused rather than
  // let the walk wrap around.
  const std::vector<WalkCase> cases = {
      {"format then data", plain, WaveDataRange{44, 8}},
      {"odd chunk with its pad byte", wave({chunk("LIST", 3, 3, true), chunk("data", 4, 4)}), WaveDataRange{32, 4}},
      {"data declared past the end is cut", wave({chunk("fmt ", 16, 16), chunk("data", 100, 10)}),
       WaveDataRange{44, 10}},
      {"data chunk of odd length", wave({chunk("data", 5, 5)}), WaveDataRange{20, 5}},
      {"empty data chunk", wave({chunk("data", 0, 0)}), WaveDataRange{20, 0}},
      {"no data chunk", wave({chunk("fmt ", 16, 16), chunk("LIST", 4, 4)}), std::nullopt},
      {"chunk length past the end", wave({chunk("fmt ", 0xFFFFFFF0u, 16), chunk("data", 8, 8)}), std::nullopt},
      {"largest chunk length", wave({chunk("fmt ", 0xFFFFFFFFu, 2)}), std::nullopt},
      {"data header cut short", truncatedHeader, std::nullopt},
      {"header only", wave({}), std::nullopt},
      {"too short for a header", Bytes{'R', 'I', 'F', 'F', 0, 0}, std::nullopt},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0},
       std::nullopt},
      {"RIFF but not WAVE", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 'd', 'a', 't', 'a', 0, 0, 0, 0},
       std::nullopt},
      {"empty buffer", Bytes{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = findWaveData(c.file);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->offset, c.expected->offset) << c.name;
    EXPECT_EQ(found->length, c.expected->length) << c.name;
    // Checked for every range found, so no result may reach past the end of the buffer.
    EXPECT_LE(found->offset + found->length, c.file.size()) << c.name;
  }
}

TEST(WaveChunks, EveryTruncationOfAFileStaysInsideTheBuffer) {
  // Layout: 12 header + 24 fmt + 8 LIST header + 7 content + 1 pad = 52; an 8-byte data header
  // puts the content at 60, and the file is 100 bytes.
  const Bytes whole = wave({chunk("fmt ", 16, 16), chunk("LIST", 7, 7, true), chunk("data", 40, 40)});
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const auto found = findWaveData(cut);
    // Below 60 bytes the data header is incomplete, so nothing is found. From 60 on, the length is
    // whatever remains (0 at exactly 60), because a declared length past the end is cut.
    if (size < 60) {
      EXPECT_FALSE(found) << size;
    } else {
      ASSERT_TRUE(found) << size;
      EXPECT_EQ(found->offset, 60u);
      EXPECT_EQ(found->length, size - 60) << size;
    }
  }
}

}  // namespace
}  // namespace murmelo
