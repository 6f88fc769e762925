#pragma once
// The host commands that hand work to the operating system: links, the sound
// settings, message notifications and notification sounds.

#include "bridge/host_command.h"
#include "platform/platform_facilities.h"

#include <vector>

namespace murmelo {

// With the facilities of the platform the host was built for.
std::vector<HostCommand> platformCommands();

std::vector<HostCommand> platformCommands(const PlatformFacilities& facilities);

}  // namespace murmelo
