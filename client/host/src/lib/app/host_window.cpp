#include "app/host_window.h"

#include "app/app_origin.h"
#include "app/host_page.h"
#include "app/idle_heap_trim.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace murmelo {

namespace {

Qt::WindowFlags flagsFor(const WindowSpec& spec) {
  Qt::WindowFlags flags = Qt::Window;
  if (!spec.inTaskbar) flags = Qt::SplashScreen;  // kept out of taskbars and window lists
  if (!spec.framed) flags |= Qt::FramelessWindowHint;
  if (spec.alwaysOnTop) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

}  // namespace

HostWindow::HostWindow(const WindowSpec& spec, HostPage* page) : QWebEngineView(), spec_(spec), page_(page) {
  setWindowFlags(flagsFor(spec));
  setWindowTitle(spec.title);
  page->setParent(this);
  setPage(page);
  if (spec.resizable) {
    resize(spec.size);
    if (!spec.minimumSize.isEmpty()) setMinimumSize(spec.minimumSize);
  } else {
    setFixedSize(spec.size);
  }
  centreOnScreen();
  if (spec.label == mainWindowSpec().label) {
    // The title bar and the taskbar show the page's title, which carries the unread count.
    connect(this, &QWebEngineView::titleChanged, this,
            [this](const QString& title) { setWindowTitle(title.trimmed().isEmpty() ? spec_.title : title); });
  }
}

void HostWindow::loadPage() { setUrl(appPageUrl(spec_.pagePath)); }

void HostWindow::centreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame(QPoint(), size());
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void HostWindow::focus() {
  raise();
  activateWindow();
}

void HostWindow::showAndFocus() {
  show();
  focus();
}

void HostWindow::restoreAndFocus() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  showAndFocus();
}

void HostWindow::closeEvent(QCloseEvent* event) {
  if (spec_.label == mainWindowSpec().label) {
    // The page keeps running (realtime connection, voice) behind the
    // hidden window; only the tray's quit item ends the program.
    event->ignore();
    hide();
    trimHeapSoon();
    return;
  }
  QWebEngineView::closeEvent(event);
}

}  // namespace murmelo
