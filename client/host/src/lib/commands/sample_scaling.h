#pragma once
// Volume scaling of 16-bit little-endian PCM samples in place.

#include <cstddef>

namespace murmelo {

// The volume as a 32-bit float held to 0..1 (anything not a number is silence).
float clampedGain(double volume);

// Each sample becomes sample x gain, rounded half away from zero and held to
// the 16-bit range. A trailing odd byte is left alone. Both versions give the
// same bytes; `scaleSamples` picks the vector one where the CPU has it.
void scaleSamplesScalar(unsigned char* data, std::size_t byteLength, float gain);
void scaleSamplesVector(unsigned char* data, std::size_t byteLength, float gain);
void scaleSamples(unsigned char* data, std::size_t byteLength, float gain);

}  // namespace murmelo
