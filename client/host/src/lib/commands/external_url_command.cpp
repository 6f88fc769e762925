#include "commands/external_url_command.h"

namespace murmelo {

std::optional<QString> acceptedExternalUrl(const QString& raw) {
  const QString address = raw.trimmed();  // Unicode white space at both ends
  if (address.startsWith(QLatin1String("https://"), Qt::CaseSensitive) ||
      address.startsWith(QLatin1String("http://"), Qt::CaseSensitive)) {
    return address;
  }
  return std::nullopt;
}

HostCommand openExternalUrlCommand(std::shared_ptr<LinkOpener> opener) {
  return {
      QStringLiteral("open_external_url"),
      {{QStringLiteral("url"), ArgType::String}},
      false,
      [opener](const CommandContext& context) {
        const auto address = acceptedExternalUrl(context.args.value(QStringLiteral("url")).toString());
        if (!address) return CommandOutcome::failure(QStringLiteral("Разрешены только http/https ссылки"));
        // openLink yields a code only on failure, and an empty optional means success. For code 2
        // the failure text ends in "(ShellExecuteW: 2)".
        if (const auto code = opener->openLink(*address)) {
          return CommandOutcome::failure(QStringLiteral("Windows не смог открыть ссылку (ShellExecuteW:") +
                                         QLatin1Char(' ') + QString::number(*code) + QLatin1Char(')'));
        }
        return CommandOutcome::success();
      },
  };
}

}  // namespace murmelo
