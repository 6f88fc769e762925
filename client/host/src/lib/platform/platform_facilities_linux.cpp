/*
 * Assembles the Linux facilities: an xdg-open link opener, a ProgramSoundSettingsOpener, a
 * freedesktop notifier carrying the given identity, and PulseAudio playback, each in its own
 * shared object.
 */
#include "platform/desktop_notifier_linux.h"
#include "platform/link_opener_linux.h"
#include "platform/platform_facilities.h"
#include "platform/sound_player_pulse.h"
#include "platform/sound_settings_opener_linux.h"

namespace murmelo {

PlatformFacilities defaultPlatformFacilities(const NotificationIdentity& identity) {
  return {
      std::make_shared<ProgramLinkOpener>(),
      std::make_shared<ProgramSoundSettingsOpener>(),
      std::make_shared<FreedesktopNotifier>(identity),
      std::make_shared<PulseSoundPlayer>(),
  };
}

}  // namespace murmelo
