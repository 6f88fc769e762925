#include "commands/sample_scaling.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define MURMELO_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace murmelo {

namespace {

std::int16_t scaleOne(std::int16_t sample, float gain) {
  const float product = static_cast<float>(sample) * gain;
  // The truncation and the remainder are exact in float, so this rounds
  // half away from zero exactly like the vector path below.
  std::int32_t rounded = static_cast<std::int32_t>(product);
  const float remainder = product - static_cast<float>(rounded);
  if (remainder >= 0.5f)
    ++rounded;
  else if (remainder <= -0.5f)
    --rounded;
  if (rounded > 32767) rounded = 32767;
  if (rounded < -32768) rounded = -32768;
  return static_cast<std::int16_t>(rounded);
}

std::int16_t loadSample(const unsigned char* p) {
  return static_cast<std::int16_t>(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8);
}

void storeSample(unsigned char* p, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  p[0] = static_cast<unsigned char>(bits & 0xff);
  p[1] = static_cast<unsigned char>(bits >> 8);
}

}  // namespace

float clampedGain(double volume) {
  const float gain = static_cast<float>(volume);
  if (!(gain > 0.0f)) return 0.0f;  // also catches NaN
  return gain > 1.0f ? 1.0f : gain;
}

void scaleSamplesScalar(unsigned char* data, std::size_t byteLength, float gain) {
  const std::size_t samples = byteLength / 2;
  for (std::size_t i = 0; i < samples; ++i) storeSample(data + 2 * i, scaleOne(loadSample(data + 2 * i), gain));
}

void scaleSamplesVector(unsigned char* data, std::size_t byteLength, float gain) {
  std::size_t done = 0;
#ifdef MURMELO_HAVE_SSE2
  // Eight samples per step; the samples are little endian, like the CPU.
  const std::size_t vectorBytes = (byteLength / 16) * 16;
  const __m128 gains = _mm_set1_ps(gain);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 minusHalf = _mm_set1_ps(-0.5f);
  auto scaleFour = [&](__m128i fourSamples) {
    const __m128 product = _mm_mul_ps(_mm_cvtepi32_ps(fourSamples), gains);
    __m128i rounded = _mm_cvttps_epi32(product);
    const __m128 remainder = _mm_sub_ps(product, _mm_cvtepi32_ps(rounded));
    // Comparison masks are -1 where true: subtracting adds one, adding subtracts one.
    rounded = _mm_sub_epi32(rounded, _mm_castps_si128(_mm_cmpge_ps(remainder, half)));
    rounded = _mm_add_epi32(rounded, _mm_castps_si128(_mm_cmple_ps(remainder, minusHalf)));
    return rounded;
  };
  for (; done < vectorBytes; done += 16) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + done));
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(packed, packed), 16);
    // packs saturates to -32768..32767, which is the final clamp.
    const __m128i result = _mm_packs_epi32(scaleFour(low), scaleFour(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + done), result);
  }
#endif
  scaleSamplesScalar(data + done, byteLength - done, gain);
}

void scaleSamples(unsigned char* data, std::size_t byteLength, float gain) {
  scaleSamplesVector(data, byteLength, gain);
}

}  // namespace murmelo
