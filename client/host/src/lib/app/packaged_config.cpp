/*
 * Validates the updater settings and, when they pass, assembles the fixed product identity, icons
 * and window specs into one configuration. Any failed check returns no config and a message.
 */
#include "app/packaged_config.h"

#include "app/identity.h"
#include "murmelo_version.h"

#include <QRegularExpression>
#include <QUrl>

namespace murmelo {

ConfigBuildResult buildPackagedConfig(const UpdaterSettings& updater) {
  // StrictMode parsing marks malformed text invalid rather than tolerating it, so the scheme and
  // path checks below see only well-formed addresses.
  const QUrl endpoint(updater.endpoint, QUrl::StrictMode);
  const bool endpointOk = endpoint.isValid() &&
                          (endpoint.scheme() == QLatin1String("https") || endpoint.scheme() == QLatin1String("http")) &&
                          endpoint.path().endsWith(QLatin1String("/updates/latest.json"));
  if (!endpointOk) return {std::nullopt, QStringLiteral("update endpoint malformed: %1").arg(updater.endpoint)};

  // An empty key skips this check. Otherwise the key must be exactly 152 base64 characters,
  // counting its one or two trailing pad signs.
  static const QRegularExpression keyShape(
      QStringLiteral("^[A-Za-z0-9+/]{150}==$|^[A-Za-z0-9+/]{151}=$|^[A-Za-z0-9+/]{152}$"));
  if (!updater.publicKey.isEmpty() && !keyShape.match(updater.publicKey).hasMatch()) {
    return {std::nullopt, QStringLiteral("update public key malformed")};
  }

  PackagedConfig config;
  config.productName = QString::fromLatin1(identity::kProductName);
  config.version = QString::fromLatin1(kVersion);
  config.applicationId = QString::fromLatin1(identity::kApplicationId);
  config.iconResources = {QStringLiteral(":/murmelo/icons/32x32.png"), QStringLiteral(":/murmelo/icons/128x128.png"),
                          QStringLiteral(":/murmelo/icons/128x128@2x.png")};
  config.mainWindow = mainWindowSpec();
  config.splashWindow = splashWindowSpec();
  config.updater = updater;
  return {std::move(config), {}};
}

}  // namespace murmelo
