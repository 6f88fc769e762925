#pragma once
// A top-level window of the host: a web view configured from the window
// table. The main window only hides when the user closes it.

#include "app/window_table.h"

#include <QWebEngineView>

namespace murmelo {

class HostPage;

class HostWindow : public QWebEngineView {
  Q_OBJECT
 public:
  HostWindow(const WindowSpec& spec, HostPage* page);

  const QString& label() const { return spec_.label; }
  HostPage* hostPage() const { return page_; }

  void loadPage();
  // Brings the window back: out of the minimised state, shown, focused.
  void restoreAndFocus();
  void showAndFocus();
  void focus();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void centreOnScreen();

  WindowSpec spec_;
  HostPage* page_;
};

}  // namespace murmelo
