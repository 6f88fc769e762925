/*
 * Exposes the one shared updater as two host commands. install_update takes one channel argument,
 * onEvent, whose sink receives the download progress events.
 */
#include "updates/update_commands.h"

namespace murmelo {

std::vector<HostCommand> updateCommands(std::shared_ptr<Updater> updater) {
  return {
      {QStringLiteral("fetch_update"), {}, true, [updater](const CommandContext&) { return updater->check(); }},
      {QStringLiteral("install_update"),
       {{QStringLiteral("onEvent"), ArgType::Channel}},
       true,
       [updater](const CommandContext& context) { return updater->install(context.channels.at(0)); }},
  };
}

}  // namespace murmelo
