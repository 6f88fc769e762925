#pragma once
// The two windows the host creates at start, and their fixed properties.

#include <QSize>
#include <QString>

namespace murmelo {

struct WindowSpec {
  QString label;     // "main" or "splash"
  QString pagePath;  // page document under the application's origin
  QString title;
  QSize size;
  QSize minimumSize;  // empty: none
  bool resizable;
  bool visibleAtStart;
  bool framed;
  bool alwaysOnTop;
  bool inTaskbar;
};

const WindowSpec& mainWindowSpec();
const WindowSpec& splashWindowSpec();

}  // namespace murmelo
