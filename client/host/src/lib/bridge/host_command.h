#pragma once
// The contract between the command bridge and the individual host commands.
// A command is registered with its argument list; the bridge checks every
// argument's presence and JSON type before the handler runs, so handlers can
// read their arguments without further checks.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace murmelo {

// Result of one command: a JSON value on success, a plain text on failure.
struct CommandOutcome {
  bool ok = true;
  QJsonValue value;  // null for most commands
  QString error;

  static CommandOutcome success(QJsonValue v = QJsonValue::Null) { return {true, std::move(v), {}}; }
  static CommandOutcome failure(QString text) { return {false, QJsonValue::Null, std::move(text)}; }
};

// The JSON types an argument may be declared with. `Channel` is an object the
// page created to receive events; the bridge turns it into a ChannelSink.
enum class ArgType { String, Number, Bool, Object, Channel };

struct ArgSpec {
  QString name;  // camel case key, as the page sends it
  ArgType type;
};

// Sends one JSON message back to the page on the channel it handed over.
// Safe to call from any thread; messages arrive at the page in call order.
using ChannelSink = std::function<void(const QJsonValue&)>;

struct CommandContext {
  QJsonObject args;                   // validated arguments
  std::vector<ChannelSink> channels;  // one per Channel argument, in declaration order
};

struct HostCommand {
  QString name;               // snake case, as in the catalogue
  std::vector<ArgSpec> args;  // every argument is required
  bool runsOnPool = false;    // long commands run on the thread pool
  std::function<CommandOutcome(const CommandContext&)> run;
};

// Checks `args` against `spec` for `command`. Returns an empty text when the
// arguments fit, otherwise the error text that rejects the call.
QString validateArguments(const QString& command, const std::vector<ArgSpec>& spec, const QJsonObject& args);

}  // namespace murmelo
