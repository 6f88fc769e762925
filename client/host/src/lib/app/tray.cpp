#include "app/tray.h"

#include "app/identity.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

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
  const struct {
    const char* id;
    QString label;
  } items[] = {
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
    if (reason != QSystemTrayIcon::Trigger) return;
    // Some platforms (X11's embedded icons) report the click as the button
    // goes down; like any button, the icon then acts on the release.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
      self->awaitRelease();
    else
      self->restore();
  });
  // Without a tray host on the desktop the icon appears as soon as one starts.
  tray->icon_->show();
  return tray;
}

void HostTray::restore() {
  if (handlers_.show) handlers_.show();
}

void HostTray::awaitRelease() {
  if (awaitingRelease_) return;
  awaitingRelease_ = true;
  qApp->installEventFilter(this);
}

namespace {

// Whether a release lands inside the widget or window that had the press.
bool releasedOver(QObject* target, const QMouseEvent& event) {
  QSize size;
  if (const auto* widget = qobject_cast<QWidget*>(target))
    size = widget->size();
  else if (const auto* window = qobject_cast<QWindow*>(target))
    size = window->size();
  else
    return true;
  return QRect(QPoint(), size).contains(event.position().toPoint());
}

}  // namespace

bool HostTray::eventFilter(QObject* watched, QEvent* event) {
  if (awaitingRelease_ && event->type() == QEvent::MouseButtonRelease) {
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    if (mouse.button() == Qt::LeftButton) {
      // The first object to see the release is the icon's own window.
      awaitingRelease_ = false;
      qApp->removeEventFilter(this);
      if (releasedOver(watched, mouse)) restore();
    }
  }
  return QObject::eventFilter(watched, event);
}

void HostTray::handleMenuItem(const QString& id) {
  if (id == QLatin1String("show"))
    restore();
  else if (id == QLatin1String("quit") && handlers_.quit)
    handlers_.quit();
}

}  // namespace murmelo
