#pragma once
// Routes one bridge call to its host command: looks the command up, checks
// the arguments, runs it on the event loop or on the thread pool and hands
// back exactly one reply, always on the dispatcher's own thread.

#include "bridge/host_command.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace murmelo {

class CommandDispatcher : public QObject {
  Q_OBJECT
 public:
  // ok: payload is the JSON text of the result; otherwise the error text.
  using ReplyFn = std::function<void(bool ok, const QString& payload)>;
  // Makes the sink that carries events of the channel with this id.
  using SinkFactory = std::function<ChannelSink(const QString& channelId)>;

  explicit CommandDispatcher(QObject* parent = nullptr);

  void registerCommand(HostCommand command);
  // A catalogue command whose implementation is not part of this build.
  void registerUnavailable(const QString& name);
  bool hasCommand(const QString& name) const;

  // `reply` runs once, later, on this object's thread (never inside this call),
  // after every event the command sent on its channels.
  void dispatch(const QString& command, const QString& argsJson, const SinkFactory& sinks, ReplyFn reply);

 private:
  void postReply(ReplyFn reply, const CommandOutcome& outcome);

  QHash<QString, HostCommand> commands_;
};

// JSON text of any JSON value, scalars included.
QString jsonValueText(const QJsonValue& value);

}  // namespace murmelo
