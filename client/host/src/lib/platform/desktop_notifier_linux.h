#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus.

#include "platform/desktop_notifier.h"
#include "platform/platform_facilities.h"

namespace murmelo {

class FreedesktopNotifier final : public DesktopNotifier {
public:
    explicit FreedesktopNotifier(NotificationIdentity identity = {});
    QString notify(const QString& title, const QString& body) override;

private:
    bool serviceReadsBodyMarkup() const;

    NotificationIdentity identity_;
};

// The service treats `&`, `<` and `>` in the body as markup when it announces
// "body-markup"; this keeps message text as text there.
QString escapeNotificationMarkup(const QString& text);

}  // namespace murmelo
