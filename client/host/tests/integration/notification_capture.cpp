// A stand-in freedesktop notification service for tests on a private session
// bus. Prints "ready" once it owns the name, then one JSON line per Notify and
// "capabilities" per GetCapabilities.
//
//   murmelo-notification-capture [--markup] [--fail TEXT]

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

// Every public slot is exported as a D-Bus method. QDBusContext lets a slot answer the current
// call with an error.
class NotificationCapture : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  NotificationCapture(bool markup, QString failure) : markup_(markup), failure_(std::move(failure)) {}

 public slots:
  // A line is printed per call so tests can count the queries. "body-markup" is offered only with
  // --markup.
  QStringList GetCapabilities() {
    std::printf("capabilities\n");
    std::fflush(stdout);
    return markup_ ? QStringList{"body", "body-markup"} : QStringList{"body"};
  }

  // The reference parameters become D-Bus output arguments that follow the returned server name.
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = "murmelo-tests";
    version = "1";
    specVersion = "1.2";
    return "notification-capture";
  }

  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
    // With a failure text set, every Notify gets an error reply and prints nothing. The returned 0
    // is not sent, because an error reply was already queued.
    if (!failure_.isEmpty()) {
      sendErrorReply("org.murmelo.Tests.Refused", failure_);
      return 0;
    }
    QJsonObject hintValues;
    // Hint values are flattened to strings; a value with no string form becomes an empty string.
    for (auto it = hints.begin(); it != hints.end(); ++it) hintValues.insert(it.key(), it.value().toString());
    const QJsonObject line{{"appName", appName},  {"replacesId", int(replacesId)},
                           {"appIcon", appIcon},  {"summary", summary},
                           {"body", body},        {"actions", QJsonArray::fromStringList(actions)},
                           {"hints", hintValues}, {"expireTimeout", expireTimeout}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    // Ids start at 1 and grow by one per accepted notification.
    return ++lastId_;
  }

 private:
  bool markup_;
  QString failure_;
  uint lastId_ = 0;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const bool markup = args.contains("--markup");
  const int failAt = args.indexOf("--fail");
  // Index 0 is the program itself, hence > 0. A trailing --fail without text means no failure.
  const QString failure = failAt > 0 && failAt + 1 < args.size() ? args.at(failAt + 1) : QString();

  NotificationCapture capture(markup, failure);
  auto bus = QDBusConnection::sessionBus();
  if (!bus.registerObject("/org/freedesktop/Notifications", &capture, QDBusConnection::ExportAllSlots) ||
      !bus.registerService("org.freedesktop.Notifications")) {
    std::fprintf(stderr, "notification-capture: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  // Printed only after both the object and the service name are registered, so a test waiting for
  // "ready" can call at once.
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "notification_capture.moc"
