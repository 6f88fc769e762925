/*
 * Recognises and builds URLs on the application's own origin, using the scheme and host from
 * identity.
 */
#include "app/app_origin.h"

#include "app/identity.h"

namespace murmelo {

bool isAppOrigin(const QUrl& url) {
  // An explicit port or any user info disqualifies the URL, so only the bare scheme-and-host form
  // matches.
  return url.isValid() && url.scheme() == QLatin1String(identity::kAppScheme) &&
         url.host() == QLatin1String(identity::kAppHost) && url.port() == -1 && url.userInfo().isEmpty();
}

QUrl appPageUrl(const QString& path) {
  QUrl url;
  url.setScheme(QString::fromLatin1(identity::kAppScheme));
  url.setHost(QString::fromLatin1(identity::kAppHost));
  url.setPath(QLatin1Char('/') + path);
  return url;
}

}  // namespace murmelo
