#pragma once
// show_message_notification: a system notification for an incoming message.

#include "bridge/host_command.h"
#include "platform/desktop_notifier.h"

#include <memory>

namespace murmelo {

HostCommand showMessageNotificationCommand(std::shared_ptr<DesktopNotifier> notifier);

}  // namespace murmelo
