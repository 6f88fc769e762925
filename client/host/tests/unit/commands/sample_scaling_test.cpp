/*
 * Tests the PCM gain code. clampedGain holds a volume to [0, 1], and scaleSamplesScalar and
 * scaleSamplesVector scale little-endian 16-bit samples in a byte buffer in place. Fixed cases pin
 * the rounding, half away from zero. The random rounds require both versions to give identical
 * bytes, to leave an odd trailing byte alone, and to stay within half a step of the exact product.
 */
#include "commands/sample_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace murmelo {
namespace {

// The cast to uint16 gives the two's-complement bit pattern, so -1 is written as 0xFF 0xFF.
std::vector<unsigned char> bytesOf(const std::vector<std::int16_t>& samples) {
  std::vector<unsigned char> out;
  for (auto s : samples) {
    out.push_back(static_cast<unsigned char>(static_cast<std::uint16_t>(s) & 0xff));
    out.push_back(static_cast<unsigned char>(static_cast<std::uint16_t>(s) >> 8));
  }
  return out;
}

// Inverse of bytesOf: the int16 cast turns the assembled 0..65535 value back into a signed sample.
std::int16_t sampleAt(const std::vector<unsigned char>& bytes, std::size_t i) {
  return static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

struct ScaleCase {
  std::int16_t sample;
  double volume;
  std::int16_t expected;
};

TEST(SampleScaling, RoundsHalfAwayFromZeroAndClampsTheGain) {
  // Examples: 3 * 0.5 = 1.5 rounds away from zero to 2, and -3 gives -2; 32767 * 0.5 = 16383.5
  // gives 16384; 5 * 0.1 = 0.5 gives 1. A gain of 2.0 is held to 1, so samples are unchanged, and
  // -1.0 is held to 0, giving silence.
  const std::vector<ScaleCase> cases = {
      {32767, 0.5, 16384}, {-32768, 0.5, -16384}, {-32767, 0.5, -16384}, {3, 0.5, 2},
      {-3, 0.5, -2},       {1, 0.5, 1},           {-1, 0.5, -1},         {2, 0.5, 1},
      {32767, 2.0, 32767}, {-32768, 2.0, -32768}, {1000, -1.0, 0},       {-1000, -1.0, 0},
      {12345, 1.0, 12345}, {100, 0.25, 25},       {7, 0.0, 0},           {5, 0.1, 1},
  };
  // Each case fills a buffer long enough for the vector loop and its scalar tail.
  for (const auto& c : cases) {
    for (auto scale : {scaleSamplesScalar, scaleSamplesVector}) {
      auto bytes = bytesOf(std::vector<std::int16_t>(19, c.sample));
      scale(bytes.data(), bytes.size(), clampedGain(c.volume));
      for (std::size_t i = 0; i < 19; ++i)
        ASSERT_EQ(sampleAt(bytes, i), c.expected) << c.sample << " at " << c.volume << ", sample " << i;
    }
  }
}

// The result is float, and 0.3 must equal 0.3f, so an in-range volume is only narrowed, not
// otherwise altered.
TEST(SampleScaling, GainIsHeldToZeroAndOne) {
  EXPECT_EQ(clampedGain(2.0), 1.0f);
  EXPECT_EQ(clampedGain(-1.0), 0.0f);
  EXPECT_EQ(clampedGain(std::numeric_limits<double>::quiet_NaN()), 0.0f);
  EXPECT_EQ(clampedGain(std::numeric_limits<double>::infinity()), 1.0f);
  EXPECT_EQ(clampedGain(0.3), 0.3f);
}

TEST(SampleScaling, VectorAndScalarGiveTheSameBytesOnRandomBuffers) {
  // A fixed seed keeps the random rounds reproducible.
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> sampleValue(-32768, 32767);
  std::uniform_int_distribution<int> byteLength(0, 301);
  std::uniform_real_distribution<double> volume(-0.2, 1.2);
  const std::vector<std::int16_t> extremes = {-32768, -32767, -1, 0, 1, 32766, 32767};

  for (int round = 0; round < 400; ++round) {
    // OR with 1 turns the 0..301 draw into odd lengths from 1 to 301 bytes, so every buffer ends
    // with a lone byte that belongs to no sample.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(byteLength(random)) | 1u);  // odd lengths
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      // About one sample in five is taken from the extremes, to exercise rounding at and near the
      // int16 limits.
      const int v = (random() % 5 == 0) ? extremes[random() % extremes.size()] : sampleValue(random);
      bytes[i] = static_cast<unsigned char>(v & 0xff);
      bytes[i + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
    }
    bytes.back() = 0xA5;
    // Rounds cycle through a random volume that may lie outside [0, 1] and fixed gains such as
    // 1/3, just under one, and near zero.
    const double gains[] = {volume(random), 0.5, 1.0 / 3.0, 0.999999, 1e-6};
    const float gain = clampedGain(gains[round % 5]);

    auto scalar = bytes;
    auto vector = bytes;
    scaleSamplesScalar(scalar.data(), scalar.size(), gain);
    scaleSamplesVector(vector.data(), vector.size(), gain);
    ASSERT_EQ(scalar, vector) << "round " << round << ", " << bytes.size() << " bytes, gain " << gain;
    EXPECT_EQ(vector.back(), 0xA5) << "the odd trailing byte must stay";
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
      const double exact = double(sampleAt(bytes, i)) * double(gain);
      // The tolerance is half a step for correct rounding plus a little slack for float error in
      // the product.
      ASSERT_LE(std::abs(double(sampleAt(scalar, i)) - exact), 0.5 + 1e-3) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace murmelo
