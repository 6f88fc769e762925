#include "app/scene_renderer.h"

#include "app/engine_switches.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace murmelo {

void chooseSceneRenderer() {
  // Without the GPU the engine hands over finished frames as bitmaps, and
  // the views only copy them to their windows. The raster scene graph does
  // that without an OpenGL context per window: the first show of a view
  // takes a fraction of the time, and each window holds fewer full-size
  // buffers. With the GPU the default keeps the frames on the graphics card.
  // A renderer picked through Qt's own variable wins.
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || !engineRunsWithoutGpu()) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace murmelo
