#pragma once
// How a page-created channel travels inside the JSON arguments: the injected
// script replaces each channel object by {"__murmeloChannel": "<id>"}.

#include <QJsonValue>
#include <QString>

#include <optional>

namespace murmelo {

inline constexpr char kChannelMarkerKey[] = "__murmeloChannel";

// The channel id when `value` is a well-formed channel marker.
std::optional<QString> channelIdFromArgument(const QJsonValue& value);

}  // namespace murmelo
