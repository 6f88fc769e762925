#pragma once
// The notification-area icon with its two-item menu.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace murmelo {

struct TrayHandlers {
    std::function<void()> show;  // menu item `show` and a left click on the icon
    std::function<void()> quit;  // menu item `quit`
};

class HostTray : public QObject {
    Q_OBJECT
public:
    // Fails with a text when the application icon is missing.
    static std::unique_ptr<HostTray> create(TrayHandlers handlers, QString* error);
    ~HostTray() override;

private:
    explicit HostTray(TrayHandlers handlers);
    void handleMenuItem(const QString& id);

    TrayHandlers handlers_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace murmelo
