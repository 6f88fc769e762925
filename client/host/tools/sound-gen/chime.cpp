#include "chime.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAttackSeconds = 0.006;
constexpr double kFadeOutSeconds = 0.015;
// Loudest sample of every sound, leaving headroom when sounds overlap.
constexpr double kPeak = 0.7 * 32767.0;

struct Partial {
  double multiple;
  double level;
};

// Sine notes get two soft bell overtones; triangle notes the odd harmonics of
// a triangle wave, so the lost-connection sound stays as dull as the page's.
std::vector<Partial> partialsFor(Timbre timbre) {
  if (timbre == Timbre::Triangle) return {{1, 1.0}, {3, -1.0 / 9}, {5, 1.0 / 25}, {7, -1.0 / 49}};
  return {{1, 1.0}, {2, 0.22}, {3, 0.07}};
}

double noteValue(const Note& note, const std::vector<Partial>& partials, double t) {
  if (t < 0) return 0;
  // Down to a tenth of the strike by the end of the note; the tail rings on.
  const double decay = note.durationSeconds / std::log(10.0);
  double value = 0;
  for (const auto& partial : partials) {
    // Higher partials fade faster, as on a struck bar.
    const double envelope = std::exp(-t * partial.multiple / decay);
    value += partial.level * envelope * std::sin(2 * kPi * note.frequencyHz * partial.multiple * t);
  }
  const double attack = t < kAttackSeconds ? std::pow(std::sin(0.5 * kPi * t / kAttackSeconds), 2) : 1.0;
  return note.level * attack * value;
}

}  // namespace

std::vector<std::int16_t> renderChime(const SoundSpec& sound) {
  const auto partials = partialsFor(sound.timbre);
  std::vector<double> mix(sound.sampleCount, 0.0);
  for (std::size_t i = 0; i < mix.size(); ++i) {
    const double t = double(i) / kSampleRate;
    for (const auto& note : sound.notes) mix[i] += noteValue(note, partials, t - note.offsetSeconds);
  }
  // A short fade keeps the end of the file from clicking.
  const auto fade = std::min<std::size_t>(mix.size(), std::size_t(kFadeOutSeconds * kSampleRate));
  for (std::size_t k = 0; k < fade; ++k) mix[mix.size() - 1 - k] *= double(k) / double(fade);

  double loudest = 0;
  for (double v : mix) loudest = std::max(loudest, std::abs(v));
  const double scale = loudest > 0 ? kPeak / loudest : 0;

  std::vector<std::int16_t> samples(mix.size());
  for (std::size_t i = 0; i < mix.size(); ++i) {
    const double v = std::clamp(std::round(mix[i] * scale), -32768.0, 32767.0);
    samples[i] = static_cast<std::int16_t>(v);
  }
  return samples;
}

}  // namespace soundgen
