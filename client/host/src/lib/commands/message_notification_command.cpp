#include "commands/message_notification_command.h"

namespace murmelo {

HostCommand showMessageNotificationCommand(std::shared_ptr<DesktopNotifier> notifier) {
  return {
      QStringLiteral("show_message_notification"),
      {{QStringLiteral("title"), ArgType::String}, {QStringLiteral("body"), ArgType::String}},
      // The service answers over the session bus and may be slow or stuck; the
      // windows must not wait for it.
      true,
      [notifier](const CommandContext& context) {
        const QString title = context.args.value(QStringLiteral("title")).toString().trimmed();
        const QString body = context.args.value(QStringLiteral("body")).toString().trimmed();
        if (title.isEmpty()) return CommandOutcome::failure(QStringLiteral("Пустой заголовок уведомления"));
        const QString failure = notifier->notify(title, body);
        if (!failure.isEmpty()) return CommandOutcome::failure(failure);
        return CommandOutcome::success();
      },
  };
}

}  // namespace murmelo
