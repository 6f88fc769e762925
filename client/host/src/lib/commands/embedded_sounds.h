#pragma once
// The built-in notification sounds, generated at build time.

#include <span>
#include <string_view>

namespace murmelo {

// `set` is "soft", "minimal" or "crystal"; `kind` is "join", "leave",
// "message" or "session-lost". Other names give an empty span.
std::span<const unsigned char> embeddedNotificationSound(std::string_view set, std::string_view kind);

}  // namespace murmelo
