#pragma once
// The bridge's global-shortcut service: register, unregister and ask about a
// shortcut text. Events reach the page through the bridge's own signal.

#include "bridge/host_command.h"

#include <vector>

namespace murmelo {

class GlobalShortcuts;

std::vector<HostCommand> globalShortcutCommands(GlobalShortcuts& shortcuts);

}  // namespace murmelo
