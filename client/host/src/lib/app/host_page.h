#pragma once
// A web page of one of the host's windows. It stays on the application's
// origin, opens no other windows, and grants capture permissions only to the
// main window's page on its own origin.

#include <QWebEnginePage>

namespace murmelo {

class HostPage : public QWebEnginePage {
  Q_OBJECT
 public:
  enum class Role { Main, Splash };

  HostPage(Role role, QWebEngineProfile* profile, QObject* parent = nullptr);

  Role role() const { return role_; }
  // True while the document shown is from the application's own origin.
  bool showsAppDocument() const;

 signals:
  // The main page followed a web link (in place or into a new window); it
  // belongs in the user's browser, not in the view.
  void externalLinkRequested(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  void answerPermission(const QUrl& origin, Feature feature);
  bool forwardClickedLink(const QUrl& url, NavigationType type);

  Role role_;
};

}  // namespace murmelo
