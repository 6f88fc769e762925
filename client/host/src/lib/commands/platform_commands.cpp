/*
 * Assembles the four operating-system commands from one facilities bundle. The two shorter
 * overloads only fill in defaults, first a default notification identity and then the platform's
 * default facilities, before delegating.
 */
#include "commands/platform_commands.h"

#include "commands/external_url_command.h"
#include "commands/message_notification_command.h"
#include "commands/notification_sound_command.h"
#include "commands/sound_settings_command.h"

namespace murmelo {

std::vector<HostCommand> platformCommands() { return platformCommands(NotificationIdentity{}); }

std::vector<HostCommand> platformCommands(const NotificationIdentity& identity) {
  return platformCommands(defaultPlatformFacilities(identity));
}

std::vector<HostCommand> platformCommands(const PlatformFacilities& facilities) {
  return {
      openExternalUrlCommand(facilities.links),
      openSoundSettingsCommand(facilities.soundSettings),
      showMessageNotificationCommand(facilities.notifier),
      playNotificationSoundCommand(facilities.sounds),
  };
}

}  // namespace murmelo
