/*
 * Builds the named, disk-backed web profile. Storage and cache go into a "webview" folder under
 * the app's data and cache locations, and cookies persist. Page sources and injected scripts are
 * installed before the profile is returned.
 */
#include "app/web_profile.h"

#include "app/page_source.h"

#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace murmelo {

QWebEngineProfile* createWebProfile(const QList<QByteArray>& injectedScripts, QObject* parent) {
  // A named profile keeps its data on disk; the parent owns the returned profile.
  auto* profile = new QWebEngineProfile(QStringLiteral("murmelo"), parent);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  profile->setPersistentStoragePath(QDir(data).filePath(QStringLiteral("webview")));
  profile->setCachePath(QDir(cache).filePath(QStringLiteral("webview")));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);

  QWebEngineSettings* settings = profile->settings();
  // Audio must start without a click (notification sounds, voice) and
  // screen sharing must reach the capture API.
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  // Local content may not read file URLs, and scripts may not open new windows.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

  installPageSource(*profile, injectedScripts);
  return profile;
}

}  // namespace murmelo
