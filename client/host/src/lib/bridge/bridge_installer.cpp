/*
 * Connects a page to the host bridge. It registers the bridge object on a new web channel owned by
 * the page and adds the assembled script, which runs at document creation in the main world of the
 * main frame only.
 */
#include "bridge/bridge_installer.h"

#include "bridge/bridge_script.h"
#include "bridge/host_bridge.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace murmelo {

bool installBridge(QWebEnginePage& page, HostBridge& bridge) {
  const QString source = bridgeScriptSource();
  // Returning before anything is created leaves the page untouched when the script is missing.
  if (source.isEmpty()) return false;

  auto* channel = new QWebChannel(&page);
  channel->registerObject(QStringLiteral("murmeloBridge"), &bridge);
  page.setWebChannel(channel, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("murmelo-host-bridge"));
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page.scripts().insert(script);
  return true;
}

}  // namespace murmelo
