#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus. The calls block, so the command runs it off the event loop;
// notify() may run on several threads at once.

#include "platform/desktop_notifier.h"
#include "platform/platform_facilities.h"

#include <mutex>
#include <optional>

namespace murmelo {

class FreedesktopNotifier final : public DesktopNotifier {
 public:
  explicit FreedesktopNotifier(NotificationIdentity identity = {});
  QString notify(const QString& title, const QString& body) override;

 private:
  bool serviceReadsBodyMarkup();

  NotificationIdentity identity_;
  // The service's answer to GetCapabilities, asked once; not kept while unknown.
  std::mutex capabilitiesLock_;
  std::optional<bool> readsBodyMarkup_;
};

// The service treats `&`, `<` and `>` in the body as markup when it announces
// "body-markup"; this keeps message text as text there.
QString escapeNotificationMarkup(const QString& text);

}  // namespace murmelo
