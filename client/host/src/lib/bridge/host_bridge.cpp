/*
 * The entry point for page calls. It checks the caller gate, builds a sink factory that queues
 * each channel message back as a channelEvent signal, and forwards the call to the dispatcher.
 * When the dispatcher answers, reply is emitted with the call id.
 */
#include "bridge/host_bridge.h"

#include "bridge/command_dispatcher.h"
#include "murmelo_version.h"

#include <QMetaObject>
#include <QPointer>

namespace murmelo {

HostBridge::HostBridge(CommandDispatcher& dispatcher, std::function<bool()> callerAllowed, QObject* parent)
    : QObject(parent), dispatcher_(dispatcher), callerAllowed_(std::move(callerAllowed)) {}

QString HostBridge::appVersion() const { return QString::fromLatin1(kVersion); }

void HostBridge::invoke(const QString& callId, const QString& command, const QString& argsJson) {
  // A missing gate function also rejects the call, and this failure is emitted at once rather than
  // queued.
  if (!callerAllowed_ || !callerAllowed_()) {
    emit reply(callId, false, QStringLiteral("Команда недоступна"));
    return;
  }
  QPointer<HostBridge> self(this);
  // The sinks and the reply hold only a guarded pointer, so a call that outlives the bridge drops
  // its events and its reply instead of touching a destroyed object.
  const auto sinks = [self](const QString& channelId) -> ChannelSink {
    return [self, channelId](const QJsonValue& message) {
      const QString json = jsonValueText(message);
      // Queued to the bridge's thread from whichever thread sends, so
      // the page receives the events in the order they were sent.
      if (self) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, channelId, json] {
              if (self) emit self->channelEvent(channelId, json);
            },
            Qt::QueuedConnection);
      }
    };
  };
  dispatcher_.dispatch(command, argsJson, sinks, [self, callId](bool ok, const QString& payload) {
    if (self) emit self->reply(callId, ok, payload);
  });
}

}  // namespace murmelo
