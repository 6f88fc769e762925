#pragma once
// play_notification_sound: one of the twelve built-in sounds at a volume.

#include "bridge/host_command.h"
#include "platform/sound_player.h"

#include <memory>

namespace murmelo {

// A private, volume-scaled copy of the named sound, or nothing when the kind
// is not one of the four.
std::unique_ptr<PlayableSound> prepareNotificationSound(const QString& kind, const QString& soundSet, double volume);

HostCommand playNotificationSoundCommand(std::shared_ptr<SoundPlayer> player);

}  // namespace murmelo
