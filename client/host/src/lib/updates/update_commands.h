#pragma once
// fetch_update and install_update, both on the thread pool.

#include "bridge/host_command.h"
#include "updates/updater.h"

#include <memory>
#include <vector>

namespace murmelo {

std::vector<HostCommand> updateCommands(std::shared_ptr<Updater> updater);

}  // namespace murmelo
