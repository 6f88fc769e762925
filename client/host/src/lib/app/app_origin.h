#pragma once
// The application's own origin, murmelo://app, where the page is served.

#include <QUrl>

namespace murmelo {

bool isAppOrigin(const QUrl& url);

// Address of a page document of the application, e.g. appPageUrl("splash.html").
QUrl appPageUrl(const QString& path = {});

}  // namespace murmelo
