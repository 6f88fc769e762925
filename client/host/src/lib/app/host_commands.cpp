/*
 * Fills the dispatcher with every host command: finish_startup first, then the update,
 * global-shortcut and platform groups, and finally placeholders for catalogue names that none of
 * those groups supplied.
 */
#include "app/host_commands.h"

#include "bridge/command_dispatcher.h"
#include "commands/global_shortcut_commands.h"
#include "commands/platform_commands.h"
#include "updates/update_commands.h"

namespace murmelo {

void registerHostCommands(CommandDispatcher& dispatcher, HostWindows& windows, GlobalShortcuts& shortcuts,
                          std::shared_ptr<Updater> updater) {
  // finish_startup holds a reference to windows, so that object must outlive the dispatcher's use
  // of this command.
  dispatcher.registerCommand(finishStartupCommand(windows));
  for (HostCommand& command : updateCommands(std::move(updater))) dispatcher.registerCommand(std::move(command));
  for (HostCommand& command : globalShortcutCommands(shortcuts)) dispatcher.registerCommand(std::move(command));
  for (HostCommand& command : platformCommands()) dispatcher.registerCommand(std::move(command));
  // Catalogue commands this build does not carry yet answer with a clear text.
  for (const char* name : {"open_external_url", "open_windows_communications", "show_message_notification",
                           "play_notification_sound", "fetch_update", "install_update"}) {
    const QString command = QString::fromLatin1(name);
    // hasCommand guards each name, so a real command registered above is never shadowed by its
    // placeholder.
    if (!dispatcher.hasCommand(command)) dispatcher.registerUnavailable(command);
  }
}

}  // namespace murmelo
