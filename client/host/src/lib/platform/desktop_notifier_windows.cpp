/*
 * Shows Windows toast notifications. A fixed two-line ToastGeneric template is loaded, the title
 * and body are added as text nodes, and the toast is shown through a notifier created for the
 * identity's desktopEntry as application id. WinRT errors are caught and returned as their message
 * text; success returns an empty string.
 */
#include "platform/windows_facilities.h"

#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.UI.Notifications.h>

namespace murmelo {

namespace {

using winrt::Windows::Data::Xml::Dom::XmlDocument;
using winrt::Windows::UI::Notifications::ToastNotification;
using winrt::Windows::UI::Notifications::ToastNotificationManager;

class ToastNotifier final : public DesktopNotifier {
 public:
  explicit ToastNotifier(NotificationIdentity identity) : identity_(std::move(identity)) {}

  QString notify(const QString& title, const QString& body) override {
    try {
      XmlDocument xml;
      // Item(0) and Item(1) below depend on this template holding exactly two text elements.
      xml.LoadXml(L"<toast><visual><binding template=\"ToastGeneric\"><text/><text/></binding></visual></toast>");
      // Text nodes, never spliced markup: message text from other users stays text.
      const auto lines = xml.GetElementsByTagName(L"text");
      lines.Item(0).AppendChild(xml.CreateTextNode(winrt::hstring(title.toStdWString())));
      lines.Item(1).AppendChild(xml.CreateTextNode(winrt::hstring(body.toStdWString())));
      // The application id comes from desktopEntry; appName and icon are not used by this
      // notifier.
      const std::wstring appId = identity_.desktopEntry.toStdWString();
      ToastNotificationManager::CreateToastNotifier(winrt::hstring(appId)).Show(ToastNotification(xml));
      return {};
    } catch (const winrt::hresult_error& error) {
      return QString::fromWCharArray(error.message().c_str());
    }
  }

 private:
  NotificationIdentity identity_;
};

}  // namespace

std::shared_ptr<DesktopNotifier> makeToastNotifier(const NotificationIdentity& identity) {
  return std::make_shared<ToastNotifier>(identity);
}

}  // namespace murmelo
