#include "app/host_commands.h"

#include "bridge/command_dispatcher.h"

#ifdef MURMELO_HAVE_PLATFORM_COMMANDS
#include "commands/platform_commands.h"
#endif

namespace murmelo {

void registerHostCommands(CommandDispatcher& dispatcher, HostWindows& windows) {
    dispatcher.registerCommand(finishStartupCommand(windows));
#ifdef MURMELO_HAVE_PLATFORM_COMMANDS
    for (HostCommand& command : platformCommands()) dispatcher.registerCommand(std::move(command));
#endif
    // Catalogue commands this build does not carry yet answer with a clear text.
    for (const char* name : {"open_external_url", "open_windows_communications", "show_message_notification",
                             "play_notification_sound", "fetch_update", "install_update"}) {
        const QString command = QString::fromLatin1(name);
        if (!dispatcher.hasCommand(command)) dispatcher.registerUnavailable(command);
    }
}

}  // namespace murmelo
