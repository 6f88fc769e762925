#pragma once
// The host commands that hand work to the operating system: links, the sound
// settings, message notifications and notification sounds.

#include "bridge/host_command.h"
#include "platform/platform_facilities.h"

#include <vector>

namespace murmelo {

// With the facilities of the platform the host was built for. `identity`
// names the application in notifications; its icon may be an absolute path.
std::vector<HostCommand> platformCommands();
std::vector<HostCommand> platformCommands(const NotificationIdentity& identity);

std::vector<HostCommand> platformCommands(const PlatformFacilities& facilities);

}  // namespace murmelo
