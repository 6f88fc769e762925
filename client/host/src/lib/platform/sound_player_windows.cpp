#include "platform/windows_facilities.h"

// windows.h goes first: the other Windows headers need its types.
#include <windows.h>

#include <mmsystem.h>

#include <thread>

namespace murmelo {

namespace {

class MemorySoundPlayer final : public SoundPlayer {
 public:
  void playDetached(std::unique_ptr<PlayableSound> sound) override {
    if (!sound) return;
    std::thread([owned = std::move(sound)] {
      // Synchronous: the buffer must outlive the playback, and it is freed right after.
      PlaySoundA(reinterpret_cast<LPCSTR>(owned->file.data()), nullptr, SND_MEMORY | SND_NODEFAULT);
    }).detach();
  }
};

}  // namespace

std::shared_ptr<SoundPlayer> makeMemorySoundPlayer() { return std::make_shared<MemorySoundPlayer>(); }

}  // namespace murmelo
