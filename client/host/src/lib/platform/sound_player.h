#pragma once
// Plays one complete in-memory sound on its own short-lived thread.

#include <cstddef>
#include <memory>
#include <vector>

namespace murmelo {

// A private copy of a WAVE file, already scaled to the wanted volume.
// `dataOffset`/`dataLength` locate the PCM samples (mono, 44100 Hz, 16-bit)
// inside `file`.
struct PlayableSound {
  std::vector<unsigned char> file;
  std::size_t dataOffset = 0;
  std::size_t dataLength = 0;
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Takes ownership and returns at once; playback runs on a detached thread
  // that frees the buffer when done. With no output available nothing plays.
  virtual void playDetached(std::unique_ptr<PlayableSound> sound) = 0;
};

}  // namespace murmelo
