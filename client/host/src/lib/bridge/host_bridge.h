#pragma once
// The one object the page reaches over the web channel. The injected script
// turns its slot and signals into `window.murmeloHost`.

#include <QObject>
#include <QString>

#include <functional>

namespace murmelo {

class CommandDispatcher;

class HostBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
 public:
  // `callerAllowed` tells, at the moment of each call, whether the document
  // now in the view may use host commands.
  HostBridge(CommandDispatcher& dispatcher, std::function<bool()> callerAllowed, QObject* parent = nullptr);

  QString appVersion() const;

 public slots:
  void invoke(const QString& callId, const QString& command, const QString& argsJson);

 signals:
  void reply(const QString& callId, bool ok, const QString& payload);
  void channelEvent(const QString& channelId, const QString& json);
  // A registered global shortcut changed: `state` is "Pressed" or "Released".
  void shortcutEvent(const QString& shortcut, const QString& state);

 private:
  CommandDispatcher& dispatcher_;
  std::function<bool()> callerAllowed_;
};

}  // namespace murmelo
