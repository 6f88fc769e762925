/*
 * Registers the application scheme before start-up and installs an asset handler on a profile,
 * which owns it, admitting the host's injected scripts.
 */
#include "app/page_source.h"

#include "assets/asset_scheme.h"

#include <QWebEngineProfile>

namespace murmelo {

void registerPageScheme() { assets::registerAppScheme(); }

void installPageSource(QWebEngineProfile& profile, const QList<QByteArray>& injectedScripts) {
  auto* handler = new assets::AssetSchemeHandler(&profile);
  handler->allowInjectedScripts(injectedScripts);
  profile.installUrlSchemeHandler(assets::kAppScheme, handler);
}

}  // namespace murmelo
