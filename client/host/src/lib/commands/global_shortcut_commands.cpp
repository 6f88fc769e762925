/*
 * Wraps three shortcut operations as host commands that run on the event loop and share one
 * required string argument. Each command captures the shortcuts object by reference, so that
 * object must outlive the dispatcher holding these commands.
 */
#include "commands/global_shortcut_commands.h"

#include "shortcuts/global_shortcuts.h"

namespace murmelo {
namespace {

const QString kShortcut = QStringLiteral("shortcut");

}  // namespace

std::vector<HostCommand> globalShortcutCommands(GlobalShortcuts& shortcuts) {
  const std::vector<ArgSpec> args{{kShortcut, ArgType::String}};
  return {
      {QStringLiteral("register_global_shortcut"), args, false,
       [&shortcuts](const CommandContext& context) {
         const QString error = shortcuts.registerShortcut(context.args.value(kShortcut).toString());
         // An empty text from registerShortcut means success, and any other text becomes the
         // failure.
         return error.isEmpty() ? CommandOutcome::success() : CommandOutcome::failure(error);
       }},
      {QStringLiteral("unregister_global_shortcut"), args, false,
       [&shortcuts](const CommandContext& context) {
         shortcuts.unregisterShortcut(context.args.value(kShortcut).toString());
         return CommandOutcome::success();
       }},
      {QStringLiteral("is_global_shortcut_registered"), args, false,
       [&shortcuts](const CommandContext& context) {
         // The boolean becomes the JSON result, so the page receives true or false.
         return CommandOutcome::success(shortcuts.isRegistered(context.args.value(kShortcut).toString()));
       }},
  };
}

}  // namespace murmelo
