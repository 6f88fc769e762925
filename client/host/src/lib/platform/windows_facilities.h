#pragma once
// The Windows implementations of the platform facilities.

#include "platform/platform_facilities.h"

#include <memory>

namespace murmelo {

std::shared_ptr<LinkOpener> makeShellLinkOpener();
std::shared_ptr<SoundSettingsOpener> makeControlPanelSoundSettingsOpener();
std::shared_ptr<DesktopNotifier> makeToastNotifier(const NotificationIdentity& identity);
std::shared_ptr<SoundPlayer> makeMemorySoundPlayer();

}  // namespace murmelo
