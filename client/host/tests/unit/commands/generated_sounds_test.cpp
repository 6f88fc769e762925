/*
 * Checks the generated notification WAV files against a table of expected sizes and pitches, and
 * against the copies returned by embeddedNotificationSound. The first test reads each file from
 * MURMELO_SOUND_DIR and checks its 44-byte header field by field. The later tests decode the
 * embedded bytes into 16-bit samples. They use a Goertzel filter and RMS windows to check the
 * opening note, the decaying tail and that leave mirrors join. Three sets times four kinds give
 * the twelve rows of kTable.
 */
#include "commands/embedded_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace murmelo {
namespace {

// One expected sound: fileSize is dataBytes plus 44 header bytes, seconds is dataBytes / 2 bytes
// per sample / 44100 Hz, and firstNoteHz is the pitch that must dominate the opening window.
struct SoundRow {
  const char* set;
  const char* kind;
  std::size_t fileSize;
  std::uint32_t dataBytes;
  double seconds;
  double firstNoteHz;
};

const std::vector<SoundRow> kTable = {
    {"soft", "join", 75896, 75852, 0.86, 392},          {"soft", "leave", 75896, 75852, 0.86, 587.33},
    {"soft", "message", 33558, 33514, 0.38, 523.25},    {"soft", "session-lost", 92654, 92610, 1.05, 293.66},
    {"minimal", "join", 42380, 42336, 0.48, 440},       {"minimal", "leave", 42380, 42336, 0.48, 554.37},
    {"minimal", "message", 25620, 25576, 0.29, 659.25}, {"minimal", "session-lost", 61782, 61738, 0.70, 329.63},
    {"crystal", "join", 81188, 81144, 0.92, 523.25},    {"crystal", "leave", 81188, 81144, 0.92, 659.25},
    {"crystal", "message", 37086, 37042, 0.42, 783.99}, {"crystal", "session-lost", 101472, 101428, 1.15, 392},
};

// Little-endian read with no bounds check, so callers keep at + 4 inside the buffer. The top byte
// is widened to uint32 before the shift by 24, so a byte of 0x80 or more never shifts into the
// sign bit of int.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
// Truncating to uint16 keeps just the two bytes; samplesOf reinterprets them as signed.
std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint16_t(b[at] | b[at + 1] << 8);
}
std::string tag(const std::vector<unsigned char>& b, std::size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

// Decodes mono 16-bit PCM on the assumption that data starts right after a 44-byte header, which
// the first test checks. The i + 1 < size guard drops a trailing odd byte.
std::vector<double> samplesOf(const std::vector<unsigned char>& file) {
  std::vector<double> out;
  for (std::size_t i = 44; i + 1 < file.size(); i += 2) out.push_back(static_cast<std::int16_t>(le16(file, i)));
  return out;
}

// Signal power at one frequency over a window (Goertzel).
double powerAt(const std::vector<double>& s, std::size_t from, std::size_t count, double hz) {
  // w is the target frequency in radians per sample at 44100 Hz; k = 2 cos w is the recurrence
  // coefficient.
  const double w = 2 * std::numbers::pi * hz / 44100.0, k = 2 * std::cos(w);
  double a = 0, b = 0;
  // The loop also stops at the end of s, so a window running past the sound sums only the samples
  // that exist.
  for (std::size_t i = from; i < from + count && i < s.size(); ++i) {
    const double next = s[i] + k * a - b;
    b = a;
    a = next;
  }
  // Squared magnitude at hz from the last two states. Results are only compared with each other
  // over the same window, so no normalisation is applied.
  return a * a + b * b - k * a * b;
}

// Unlike powerAt, this does not clamp to s.size(), and count must be nonzero or the division
// yields NaN.
double rms(const std::vector<double>& s, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += s[i] * s[i];
  return std::sqrt(sum / double(count));
}

TEST(GeneratedSounds, FilesMatchTheSoundTableAndTheEmbeddedCopies) {
  for (const auto& row : kTable) {
    const std::string name = std::string(row.set) + "-" + row.kind;
    std::ifstream in(std::string(MURMELO_SOUND_DIR) + "/" + name + ".wav", std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    const auto embedded = embeddedNotificationSound(row.set, row.kind);

    // The size is asserted before the header checks so that the fixed offsets up to 44 stay inside
    // the buffer.
    ASSERT_EQ(file.size(), row.fileSize) << name;
    // The byte-for-byte match keeps the files on disk and the compiled-in copies from drifting
    // apart.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), embedded.begin(), embedded.end())) << name;
    EXPECT_EQ(tag(file, 0), "RIFF") << name;
    EXPECT_EQ(le32(file, 4), row.fileSize - 8) << name;
    EXPECT_EQ(tag(file, 8), "WAVE") << name;
    EXPECT_EQ(tag(file, 12), "fmt ") << name;
    EXPECT_EQ(le32(file, 16), 16u) << name;
    EXPECT_EQ(le16(file, 20), 1) << name << ": PCM";
    EXPECT_EQ(le16(file, 22), 1) << name << ": mono";
    EXPECT_EQ(le32(file, 24), 44100u) << name;
    // Byte rate 88200 = 44100 Hz * 1 channel * 2 bytes, and block align 2 = 1 channel * 2 bytes,
    // consistent with 16 bits per sample.
    EXPECT_EQ(le32(file, 28), 88200u) << name;
    EXPECT_EQ(le16(file, 32), 2) << name;
    EXPECT_EQ(le16(file, 34), 16) << name;
    EXPECT_EQ(tag(file, 36), "data") << name;
    EXPECT_EQ(le32(file, 40), row.dataBytes) << name;
    // Example: soft-join has 75852 data bytes, which is 37926 samples, and 37926 / 44100 = 0.86 s.
    EXPECT_NEAR(row.dataBytes / 2 / 44100.0, row.seconds, 0.005) << name;
  }
}

TEST(GeneratedSounds, EachIsAChimeStartingOnItsFirstNoteWithADecayingTail) {
  for (const auto& row : kTable) {
    const std::string name = std::string(row.set) + "-" + row.kind;
    const auto bytes = embeddedNotificationSound(row.set, row.kind);
    const auto samples = samplesOf({bytes.begin(), bytes.end()});
    ASSERT_FALSE(samples.empty()) << name;

    double peak = 0;
    for (double v : samples) peak = std::max(peak, std::abs(v));
    // The peak must be above roughly half of full scale yet stay below 32767, so no sample sits at
    // the int16 maximum.
    EXPECT_GT(peak, 16000) << name;
    EXPECT_LT(peak, 32767) << name << ": headroom for overlapping sounds";

    // Before any second note starts (60 ms), the first note dominates its neighbours.
    const std::size_t window = 2646;
    // 2646 samples are those 60 ms at 44100 Hz (0.06 * 44100).
    const double first = powerAt(samples, 0, window, row.firstNoteHz);
    for (const auto& other : kTable) {
      // Every table frequency at least 60 Hz away from this row's note must carry under a tenth of
      // the first note's power. Closer ones, including the note itself and rows sharing it, are
      // skipped.
      if (std::abs(other.firstNoteHz - row.firstNoteHz) < 60) continue;
      EXPECT_GT(first, 10 * powerAt(samples, 0, window, other.firstNoteHz)) << name << " vs " << other.firstNoteHz;
    }
    // The last tenth must be quieter than a quarter of the level over the first three tenths, yet
    // still above zero.
    const std::size_t tenth = samples.size() / 10;
    EXPECT_LT(rms(samples, samples.size() - tenth, tenth), 0.25 * rms(samples, 0, tenth * 3)) << name;
    EXPECT_GT(rms(samples, samples.size() - tenth, tenth), 0) << name << ": the tail rings to the end";
  }
}

// Join and leave of a set share two notes: join opens on the lower and leave on the higher, judged
// by which has more power in the first 60 ms. low and high repeat each set's join and leave
// firstNoteHz from kTable.
TEST(GeneratedSounds, LeaveIsJoinsNotesReversed) {
  for (const char* set : {"soft", "minimal", "crystal"}) {
    const auto joinBytes = embeddedNotificationSound(set, "join");
    const auto leaveBytes = embeddedNotificationSound(set, "leave");
    ASSERT_EQ(joinBytes.size(), leaveBytes.size()) << set;
    const auto join = samplesOf({joinBytes.begin(), joinBytes.end()});
    const auto leave = samplesOf({leaveBytes.begin(), leaveBytes.end()});
    const double low = std::string(set) == "soft" ? 392 : std::string(set) == "minimal" ? 440 : 523.25;
    const double high = std::string(set) == "soft" ? 587.33 : std::string(set) == "minimal" ? 554.37 : 659.25;
    const std::size_t window = 2646;
    EXPECT_GT(powerAt(join, 0, window, low), powerAt(join, 0, window, high)) << set;
    EXPECT_GT(powerAt(leave, 0, window, high), powerAt(leave, 0, window, low)) << set;
  }
}

// Lookup is case-sensitive for both set and kind, and an unknown pair yields an empty buffer
// rather than any fallback.
TEST(GeneratedSounds, UnknownNamesHaveNoSound) {
  EXPECT_TRUE(embeddedNotificationSound("Soft", "join").empty());
  EXPECT_TRUE(embeddedNotificationSound("soft", "Join").empty());
}

}  // namespace
}  // namespace murmelo
