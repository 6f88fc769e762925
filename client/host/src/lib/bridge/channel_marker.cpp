#include "bridge/channel_marker.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace murmelo {

std::optional<QString> channelIdFromArgument(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  if (object.size() != 1) return std::nullopt;
  const QJsonValue id = object.value(QLatin1String(kChannelMarkerKey));
  if (!id.isString()) return std::nullopt;
  // Ids are minted by the injected script; anything else is not a channel.
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  const QString text = id.toString();
  if (!shape.match(text).hasMatch()) return std::nullopt;
  return text;
}

}  // namespace murmelo
