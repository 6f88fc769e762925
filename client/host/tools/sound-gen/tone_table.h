#pragma once
// The notes of every built-in sound: the same notes, in the same order, as the
// page's synthesised tones, and the exact sample count of each file.

#include <cstdint>
#include <vector>

namespace soundgen {

enum class Timbre { Sine, Triangle };

struct Note {
  double frequencyHz;
  double offsetSeconds;
  double durationSeconds;  // how long the note sounds before its tail
  double level;
};

struct SoundSpec {
  const char* set;
  const char* kind;
  std::uint32_t sampleCount;  // 44100 per second; fixed by the sound table
  Timbre timbre;
  std::vector<Note> notes;
};

inline std::vector<SoundSpec> builtInSounds() {
  using enum Timbre;
  return {
      {"soft", "join", 37926, Sine, {{392, 0, 0.28, 0.68}, {493.88, 0.09, 0.34, 0.62}, {587.33, 0.17, 0.36, 0.45}}},
      {"soft", "leave", 37926, Sine, {{587.33, 0, 0.27, 0.58}, {493.88, 0.08, 0.33, 0.61}, {392, 0.16, 0.38, 0.64}}},
      {"soft", "message", 16757, Sine, {{523.25, 0, 0.18, 0.62}, {659.25, 0.075, 0.22, 0.50}}},
      {"soft", "session-lost", 46305, Triangle, {{293.66, 0, 0.34, 0.66}, {246.94, 0.30, 0.45, 0.70}}},
      {"minimal", "join", 21168, Sine, {{440, 0, 0.16, 0.72}, {554.37, 0.09, 0.18, 0.58}}},
      {"minimal", "leave", 21168, Sine, {{554.37, 0, 0.16, 0.68}, {440, 0.09, 0.19, 0.58}}},
      {"minimal", "message", 12788, Sine, {{659.25, 0, 0.13, 0.64}, {783.99, 0.08, 0.15, 0.48}}},
      {"minimal", "session-lost", 30869, Triangle, {{329.63, 0, 0.22, 0.68}, {261.63, 0.19, 0.27, 0.72}}},
      {"crystal", "join", 40572, Sine, {{523.25, 0, 0.30, 0.70}, {659.25, 0.11, 0.36, 0.58}}},
      {"crystal", "leave", 40572, Sine, {{659.25, 0, 0.30, 0.66}, {523.25, 0.11, 0.36, 0.58}}},
      {"crystal", "message", 18521, Sine, {{783.99, 0, 0.20, 0.55}, {987.77, 0.07, 0.24, 0.43}}},
      {"crystal", "session-lost", 50714, Triangle, {{392, 0, 0.30, 0.62}, {311.13, 0.28, 0.42, 0.66}}},
  };
}

}  // namespace soundgen
