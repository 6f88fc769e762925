#pragma once
// The complete catalogue of host commands as this build offers them.

#include "app/host_windows.h"

#include <memory>

namespace murmelo {

class CommandDispatcher;
class GlobalShortcuts;
class Updater;

void registerHostCommands(CommandDispatcher& dispatcher, HostWindows& windows, GlobalShortcuts& shortcuts,
                          std::shared_ptr<Updater> updater);

}  // namespace murmelo
