/*
 * Checks a call's JSON arguments against a command's declared list, in declaration order. It
 * returns the first mismatch as an error text, or an empty text when every argument is present
 * with its declared type.
 */
#include "bridge/host_command.h"

#include "bridge/channel_marker.h"

namespace murmelo {
namespace {

// Russian phrase completing "аргумент X должен быть ..." for each type.
QString expectedTypeText(ArgType type) {
  switch (type) {
    case ArgType::String: return QStringLiteral("строкой");
    case ArgType::Number: return QStringLiteral("числом");
    case ArgType::Bool: return QStringLiteral("логическим значением");
    case ArgType::Object: return QStringLiteral("объектом");
    case ArgType::Channel: return QStringLiteral("каналом");
  }
  return {};
}

bool hasType(const QJsonValue& value, ArgType type) {
  switch (type) {
    case ArgType::String: return value.isString();
    case ArgType::Number: return value.isDouble();
    case ArgType::Bool: return value.isBool();
    case ArgType::Object: return value.isObject();
    // A channel counts only when the value is a well-formed marker object, not just any object.
    case ArgType::Channel: return channelIdFromArgument(value).has_value();
  }
  return false;
}

}  // namespace

// Keys the spec does not name are ignored, and an empty spec accepts any object. For spec [{name,
// String}] and args {"name": 5}, the presence check passes and the type check rejects with the
// "must be a string" text.
QString validateArguments(const QString& command, const std::vector<ArgSpec>& spec, const QJsonObject& args) {
  for (const ArgSpec& arg : spec) {
    const auto found = args.constFind(arg.name);
    if (found == args.constEnd()) {
      return QStringLiteral("Команда %1: аргумент %2 отсутствует").arg(command, arg.name);
    }
    if (!hasType(*found, arg.type)) {
      return QStringLiteral("Команда %1: аргумент %2 должен быть %3")
          .arg(command, arg.name, expectedTypeText(arg.type));
    }
  }
  return {};
}

}  // namespace murmelo
