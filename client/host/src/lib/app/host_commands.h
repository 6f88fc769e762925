#pragma once
// The complete catalogue of host commands as this build offers them.

#include "app/host_windows.h"

namespace murmelo {

class CommandDispatcher;

void registerHostCommands(CommandDispatcher& dispatcher, HostWindows& windows);

}  // namespace murmelo
