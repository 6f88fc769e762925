/*
 * Holds the fixed specs of the main and splash windows; each is built once on first call and
 * returned by reference.
 */
#include "app/window_table.h"

#include "app/identity.h"

namespace murmelo {

const WindowSpec& mainWindowSpec() {
  // Fields in order: label, page, title, size, minimum size, resizable, visible at start, framed,
  // always on top, in taskbar. The main window is therefore hidden at start, resizable and framed,
  // with an empty page path.
  static const WindowSpec spec{QStringLiteral("main"),
                               QString(),
                               QString::fromLatin1(identity::kProductName),
                               QSize(1240, 760),
                               QSize(900, 620),
                               true,
                               false,
                               true,
                               false,
                               true};
  return spec;
}

const WindowSpec& splashWindowSpec() {
  // The splash is shown at start with a fixed size and no minimum; it is frameless, stays on top
  // and is kept out of the taskbar.
  static const WindowSpec spec{QStringLiteral("splash"),
                               QStringLiteral("splash.html"),
                               QString::fromLatin1(identity::kProductName),
                               QSize(440, 280),
                               QSize(),
                               false,
                               true,
                               false,
                               true,
                               false};
  return spec;
}

}  // namespace murmelo
