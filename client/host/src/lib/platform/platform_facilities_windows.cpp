/*
 * Assembles the Windows facilities from the factory functions, in the field order of
 * PlatformFacilities; only the notifier receives the identity.
 */
#include "platform/platform_facilities.h"
#include "platform/windows_facilities.h"

namespace murmelo {

PlatformFacilities defaultPlatformFacilities(const NotificationIdentity& identity) {
  return {
      makeShellLinkOpener(),
      makeControlPanelSoundSettingsOpener(),
      makeToastNotifier(identity),
      makeMemorySoundPlayer(),
  };
}

}  // namespace murmelo
