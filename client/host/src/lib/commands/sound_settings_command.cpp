/*
 * Builds the open_windows_communications host command around a shared SoundSettingsOpener, which
 * the command's lambda keeps alive by holding its own copy of the pointer.
 */
#include "commands/sound_settings_command.h"

namespace murmelo {

HostCommand openSoundSettingsCommand(std::shared_ptr<SoundSettingsOpener> opener) {
  return {
      QStringLiteral("open_windows_communications"),
      {},
      false,
      [opener](const CommandContext&) {
        // A present code means failure: code 2, for example, yields a failure text ending in
        // "(ShellExecuteW: 2)"; an empty optional gives success.
        if (const auto code = opener->openSoundSettings()) {
          return CommandOutcome::failure(QStringLiteral("Windows не смог открыть вкладку «Связь» (ShellExecuteW:") +
                                         QLatin1Char(' ') + QString::number(*code) + QLatin1Char(')'));
        }
        return CommandOutcome::success();
      },
  };
}

}  // namespace murmelo
