/*
 * Plays a PlayableSound through a new PulseAudio simple playback stream for each call, as 16-bit
 * little-endian mono at 44100 Hz, on a detached thread that owns the sound.
 */
#include "platform/sound_player_pulse.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdio>
#include <thread>

namespace murmelo {

void PulseSoundPlayer::playBlocking(const PlayableSound& sound) {
  // Requires at least one whole sample and a data range that lies inside the file.
  if (sound.dataLength < 2 || sound.dataOffset + sound.dataLength > sound.file.size()) return;

  const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 1};
  int error = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, "Murmelo", PA_STREAM_PLAYBACK, nullptr, "notification", &spec, nullptr, nullptr, &error);
  if (!stream) return;  // no sound server or no output: the sound is simply not heard

  // Rounds down to whole 16-bit samples, so 1001 data bytes write 1000.
  const std::size_t whole = sound.dataLength & ~std::size_t{1};
  if (pa_simple_write(stream, sound.file.data() + sound.dataOffset, whole, &error) == 0) {
    pa_simple_drain(stream, &error);
  } else {
    std::fprintf(stderr, "Murmelo notification sound failed: %s\n", pa_strerror(error));
  }
  pa_simple_free(stream);
}

void PulseSoundPlayer::playDetached(std::unique_ptr<PlayableSound> sound) {
  if (!sound) return;
  std::thread([owned = std::move(sound)] { playBlocking(*owned); }).detach();
}

}  // namespace murmelo
