/*
 * Sends notifications as blocking Notify calls on the session bus with a five-second timeout.
 * Before each call it checks whether the service reads body markup, asking the service until it
 * gets an answer and then caching it. The body is escaped when the answer is yes or unknown; the
 * title is always sent unchanged. The result is empty on a reply; otherwise it is the error
 * message, the error name, or a fixed fallback text.
 */
#include "platform/desktop_notifier_linux.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace murmelo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A stuck service fails the notification after this long (on a pool thread).
constexpr int kCallTimeoutMs = 5000;

QString failureText(const QDBusMessage& reply) {
  if (!reply.errorMessage().isEmpty()) return reply.errorMessage();
  if (!reply.errorName().isEmpty()) return reply.errorName();
  return QStringLiteral("Служба уведомлений не ответила");
}

QString iconArgument(const QString& icon) {
  return QDir::isAbsolutePath(icon) ? QUrl::fromLocalFile(icon).toString() : icon;
}

}  // namespace

QString escapeNotificationMarkup(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == u'&')
      out += QStringLiteral("&amp;");
    else if (c == u'<')
      out += QStringLiteral("&lt;");
    else if (c == u'>')
      out += QStringLiteral("&gt;");
    else
      out += c;
  }
  return out;
}

FreedesktopNotifier::FreedesktopNotifier(NotificationIdentity identity) : identity_(std::move(identity)) {}

bool FreedesktopNotifier::serviceReadsBodyMarkup() {
  {
    // The lock guards only the cached value and is not held during the blocking call, so two
    // threads may both query while the answer is unknown; the later store wins.
    const std::lock_guard lock(capabilitiesLock_);
    if (readsBodyMarkup_) return *readsBodyMarkup_;
  }
  // A failed or empty reply returns true without caching, so the next notify asks again.
  auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
  // Unknown capabilities: escape, so that message text can never turn into markup.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return true;
  const bool reads = reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
  const std::lock_guard lock(capabilitiesLock_);
  readsBodyMarkup_ = reads;
  return reads;
}

QString FreedesktopNotifier::notify(const QString& title, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    const QString reason = bus.lastError().message();
    return reason.isEmpty() ? QStringLiteral("Служба уведомлений недоступна") : reason;
  }
  const QString shownBody = serviceReadsBodyMarkup() ? escapeNotificationMarkup(body) : body;

  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), identity_.desktopEntry);

  auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Notify takes its arguments in this order: app name, replaces-id 0 for a new notification,
  // icon, summary, body, an empty action list, hints, and expire timeout -1 so the server chooses
  // the timeout.
  call << identity_.appName << quint32(0) << iconArgument(identity_.icon) << title << shownBody << QStringList()
       << hints << qint32(-1);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return {};
  return failureText(reply);
}

}  // namespace murmelo
