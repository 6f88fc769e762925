#include "app/host_page.h"

#include "app/app_origin.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineProfile>

#include <cstdio>

namespace murmelo {
namespace {

bool isCaptureFeature(QWebEnginePage::Feature feature) {
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return true;
    default:
        return false;
    }
}

}  // namespace

HostPage::HostPage(Role role, QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent), role_(role) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &HostPage::answerPermission);
    // Nothing outside the page may register itself as a protocol handler or
    // reach the file system through the page.
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
}

bool HostPage::showsAppDocument() const { return isAppOrigin(url()); }

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // Frames (video embeds) are governed by the page's own policy.
    if (!isMainFrame) return true;
    if (isAppOrigin(url)) return true;
    std::fprintf(stderr, "Murmelo refused to navigate the %s window to %s\n", role_ == Role::Main ? "main" : "splash",
                 qPrintable(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
    return false;
}

QWebEnginePage* HostPage::createWindow(WebWindowType) {
    // Links meant for a new window are opened by the page itself through
    // open_external_url; the view never spawns windows of its own.
    return nullptr;
}

void HostPage::answerPermission(const QUrl& origin, Feature feature) {
    const bool grant = role_ == Role::Main && isCaptureFeature(feature) && isAppOrigin(origin) && showsAppDocument();
    setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

}  // namespace murmelo
