#pragma once
// The platform objects the host commands use, and the platform's defaults.

#include "platform/desktop_notifier.h"
#include "platform/link_opener.h"
#include "platform/sound_player.h"
#include "platform/sound_settings_opener.h"

#include <QString>

#include <memory>

namespace murmelo {

struct PlatformFacilities {
  std::shared_ptr<LinkOpener> links;
  std::shared_ptr<SoundSettingsOpener> soundSettings;
  std::shared_ptr<DesktopNotifier> notifier;
  std::shared_ptr<SoundPlayer> sounds;
};

struct NotificationIdentity {
  QString appName = QStringLiteral("Murmelo");
  QString desktopEntry = QStringLiteral("local.murmelo");
  // Icon name from the icon theme or an absolute path to an image file.
  QString icon = QStringLiteral("local.murmelo");
};

// The facilities of the platform the host was built for.
PlatformFacilities defaultPlatformFacilities(const NotificationIdentity& identity = {});

}  // namespace murmelo
