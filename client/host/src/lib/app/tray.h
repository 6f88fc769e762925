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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit HostTray(TrayHandlers handlers);
  void handleMenuItem(const QString& id);
  void restore();
  // A left press on the icon: restore once the button is released over it.
  void awaitRelease();

  TrayHandlers handlers_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_ = nullptr;
  bool awaitingRelease_ = false;
};

}  // namespace murmelo
