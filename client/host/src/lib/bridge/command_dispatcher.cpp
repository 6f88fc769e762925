/*
 * Holds the command table and turns each page call into exactly one reply. Unknown names,
 * unparsable arguments and type mismatches become failures, and channel arguments become sinks.
 * The command runs inline or on the global thread pool, and a handler's exception becomes a
 * failure text. Every path ends in postReply, which queues the reply onto the dispatcher's thread.
 */
#include "bridge/command_dispatcher.h"

#include "bridge/channel_marker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>

namespace murmelo {

// Wraps the value in a one-element array so that scalars serialize too, then strips the brackets.
// The string a becomes ["a"], and the middle part is "a" with its quotes.
QString jsonValueText(const QJsonValue& value) {
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

namespace {

// Catches std::exception with its message, and anything else with a generic text, so a throwing
// handler still produces a reply.
CommandOutcome runGuarded(const HostCommand& command, const CommandContext& context) {
  try {
    return command.run(context);
  } catch (const std::exception& error) {
    return CommandOutcome::failure(
        QStringLiteral("Команда %1 завершилась с ошибкой: %2").arg(command.name, QString::fromUtf8(error.what())));
  } catch (...) {
    return CommandOutcome::failure(QStringLiteral("Команда %1 завершилась с ошибкой").arg(command.name));
  }
}

}  // namespace

CommandDispatcher::CommandDispatcher(QObject* parent) : QObject(parent) {}

void CommandDispatcher::registerCommand(HostCommand command) {
  const QString name = command.name;
  // A later registration under the same name replaces the earlier one.
  commands_.insert(name, std::move(command));
}

void CommandDispatcher::registerUnavailable(const QString& name) {
  // The command declares no arguments, so any argument object passes validation and the call
  // always ends in the "not yet available" failure.
  registerCommand(HostCommand{name, {}, false, [name](const CommandContext&) {
                                return CommandOutcome::failure(QStringLiteral("Команда пока недоступна: %1").arg(name));
                              }});
}

bool CommandDispatcher::hasCommand(const QString& name) const { return commands_.contains(name); }

void CommandDispatcher::postReply(ReplyFn reply, const CommandOutcome& outcome) {
  const bool ok = outcome.ok;
  // On failure the payload is the raw error text, not JSON.
  const QString payload = ok ? jsonValueText(outcome.value) : outcome.error;
  // Queued even from this thread, so that channel events posted by the
  // command before it returned reach the page ahead of the reply.
  QMetaObject::invokeMethod(
      this, [reply = std::move(reply), ok, payload] { reply(ok, payload); }, Qt::QueuedConnection);
}

void CommandDispatcher::dispatch(const QString& name, const QString& argsJson, const SinkFactory& sinks,
                                 ReplyFn reply) {
  const auto found = commands_.constFind(name);
  if (found == commands_.constEnd()) {
    postReply(std::move(reply), CommandOutcome::failure(QStringLiteral("Неизвестная команда: %1").arg(name)));
    return;
  }
  const HostCommand& command = *found;

  QJsonObject args;
  // Blank or white-space-only text means an empty argument object, which passes only when the
  // command declares no arguments.
  if (!argsJson.trimmed().isEmpty()) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(argsJson.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
      postReply(std::move(reply),
                CommandOutcome::failure(QStringLiteral("Команда %1: аргументы должны быть объектом JSON").arg(name)));
      return;
    }
    args = document.object();
  }

  const QString invalid = validateArguments(name, command.args, args);
  if (!invalid.isEmpty()) {
    postReply(std::move(reply), CommandOutcome::failure(invalid));
    return;
  }

  CommandContext context;
  context.args = args;
  for (const ArgSpec& spec : command.args) {
    if (spec.type == ArgType::Channel) {
      // Dereferencing is sound here because validation already proved each channel argument is a
      // well-formed marker. Sinks are pushed in spec order, matching CommandContext.channels.
      context.channels.push_back(sinks(*channelIdFromArgument(args.value(spec.name))));
    }
  }

  if (!command.runsOnPool) {
    postReply(std::move(reply), runGuarded(command, context));
    return;
  }
  QPointer<CommandDispatcher> self(this);
  // The task holds its own copies of the command and the context.
  QThreadPool::globalInstance()->start([self, command, context, reply = std::move(reply)]() mutable {
    const CommandOutcome outcome = runGuarded(command, context);
    // The dispatcher lives as long as the application; the guard only
    // covers a pool task finishing during shutdown.
    if (self) self->postReply(std::move(reply), outcome);
  });
}

}  // namespace murmelo
