#include "app/host_page.h"

#include "app/app_origin.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>

#include <cstdio>

namespace murmelo {
namespace {

bool isCaptureFeature(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return true;
    default: return false;
  }
}

}  // namespace

HostPage::HostPage(Role role, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), role_(role) {
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &HostPage::answerPermission);
  // Nothing outside the page may register itself as a protocol handler or
  // reach the file system through the page.
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

bool HostPage::showsAppDocument() const { return isAppOrigin(url()); }

namespace {

bool isWebAddress(const QUrl& url) {
  return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

// Stands in for the new window a link asked for: it takes the link's address
// and hands it on instead of loading anything.
class LinkCatcherPage : public QWebEnginePage {
 public:
  LinkCatcherPage(HostPage* origin) : QWebEnginePage(origin->profile(), origin), origin_(origin) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isMainFrame && !handled_) {
      handled_ = true;
      if (isWebAddress(url)) emit origin_->externalLinkRequested(url);
      deleteLater();
    }
    return false;
  }

 private:
  HostPage* origin_;
  bool handled_ = false;
};

}  // namespace

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Frames (video embeds) are governed by the page's own policy.
  if (!isMainFrame) return true;
  if (isAppOrigin(url)) return true;
  if (forwardClickedLink(url, type)) return false;
  std::fprintf(stderr, "Murmelo refused to navigate the %s window to %s\n", role_ == Role::Main ? "main" : "splash",
               qPrintable(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
  return false;
}

bool HostPage::forwardClickedLink(const QUrl& url, NavigationType type) {
  // A web link the main page follows (the engine reports clicks and the
  // page's own script navigations alike) leaves for the browser; other
  // schemes and server redirects are just refused.
  if (role_ != Role::Main || type != NavigationTypeLinkClicked || !isWebAddress(url)) return false;
  emit externalLinkRequested(url);
  return true;
}

QWebEnginePage* HostPage::createWindow(WebWindowType) {
  // The view never spawns windows of its own; a link meant for a new window
  // goes to the user's browser like any other clicked web link.
  if (role_ != Role::Main) return nullptr;
  return new LinkCatcherPage(this);
}

void HostPage::answerPermission(const QUrl& origin, Feature feature) {
  const bool grant = role_ == Role::Main && isCaptureFeature(feature) && isAppOrigin(origin) && showsAppDocument();
  setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

}  // namespace murmelo
