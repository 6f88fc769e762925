/*
 * Builds the injected script text from two bundled resources on first use and caches it for the
 * process.
 */
#include "bridge/bridge_script.h"

#include <QFile>

namespace murmelo {
namespace {

QString readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QString bridgeScriptSource() {
  static const QString source = [] {
    const QString channelLibrary = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString shim = readResource(QStringLiteral(":/murmelo/bridge/host-shim.js"));
    // If either part is missing the result is empty, which installBridge treats as failure; that
    // empty result stays cached too.
    if (channelLibrary.isEmpty() || shim.isEmpty()) return QString();
    return QStringLiteral("(function () {\n%1\n%2\n})();\n").arg(channelLibrary, shim);
  }();
  return source;
}

}  // namespace murmelo
