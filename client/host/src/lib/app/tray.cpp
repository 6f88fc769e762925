#include "app/tray.h"

#include "app/identity.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace murmelo {

HostTray::HostTray(TrayHandlers handlers) : handlers_(std::move(handlers)) {}

HostTray::~HostTray() = default;

std::unique_ptr<HostTray> HostTray::create(TrayHandlers handlers, QString* error) {
    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        if (error) *error = QStringLiteral("application icon missing");
        return nullptr;
    }
    std::unique_ptr<HostTray> tray(new HostTray(std::move(handlers)));
    HostTray* self = tray.get();

    tray->menu_ = std::make_unique<QMenu>();
    const struct { const char* id; QString label; } items[] = {
        {"show", QStringLiteral("Открыть Murmelo")},
        {"quit", QStringLiteral("Полностью закрыть")},
    };
    for (const auto& item : items) {
        QAction* action = tray->menu_->addAction(item.label);
        const QString id = QString::fromLatin1(item.id);
        connect(action, &QAction::triggered, self, [self, id] { self->handleMenuItem(id); });
    }

    tray->icon_ = new QSystemTrayIcon(icon, self);
    tray->icon_->setToolTip(QString::fromLatin1(identity::kProductName));
    tray->icon_->setContextMenu(tray->menu_.get());
    connect(tray->icon_, &QSystemTrayIcon::activated, self, [self](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain left click restores; the right click opens the menu
        // through the platform, everything else is ignored.
        if (reason == QSystemTrayIcon::Trigger && self->handlers_.show) self->handlers_.show();
    });
    // Without a tray host on the desktop the icon appears as soon as one starts.
    tray->icon_->show();
    return tray;
}

void HostTray::handleMenuItem(const QString& id) {
    if (id == QLatin1String("show") && handlers_.show) handlers_.show();
    else if (id == QLatin1String("quit") && handlers_.quit) handlers_.quit();
}

}  // namespace murmelo
