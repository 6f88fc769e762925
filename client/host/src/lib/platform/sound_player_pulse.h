#pragma once
// Plays sounds through the PulseAudio server; each sound is its own stream,
// so several sounds mix on the server.

#include "platform/sound_player.h"

namespace murmelo {

class PulseSoundPlayer final : public SoundPlayer {
 public:
  void playDetached(std::unique_ptr<PlayableSound> sound) override;

  // Plays on the calling thread until the sound has been heard. Quietly does
  // nothing when no sound server is reachable.
  static void playBlocking(const PlayableSound& sound);
};

}  // namespace murmelo
