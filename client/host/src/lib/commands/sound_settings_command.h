#pragma once
// open_windows_communications: the system's sound settings.

#include "bridge/host_command.h"
#include "platform/sound_settings_opener.h"

#include <memory>

namespace murmelo {

HostCommand openSoundSettingsCommand(std::shared_ptr<SoundSettingsOpener> opener);

}  // namespace murmelo
