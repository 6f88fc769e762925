#pragma once
// The complete catalogue of host commands as this build offers them.

#include "app/host_windows.h"

namespace murmelo {

class CommandDispatcher;
class GlobalShortcuts;

void registerHostCommands(CommandDispatcher& dispatcher, HostWindows& windows, GlobalShortcuts& shortcuts);

}  // namespace murmelo
