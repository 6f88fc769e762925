// Shape and size checks of relayed peer signalling. Peers parse what they get, so only the standard
// fields go on, each checked; the session description itself is passed through untouched.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace murmelo::signal_payload {

constexpr std::size_t kMaxSdpBytes = 64 * 1024;
constexpr std::size_t kMaxCandidateBytes = 2048;
constexpr std::size_t kMaxMidBytes = 64;
constexpr std::size_t kMaxUsernameFragmentBytes = 256;
constexpr int64_t kMaxMLineIndex = 1023;
// A share's stream id: its kind prefix and the page's local stream id, in code points.
constexpr std::size_t kMaxShareStreamIdChars = 200;

// The payload to forward for a frame of this type (`offer`, `answer`, `ice-candidate`), or nullopt when
// the type is not a signalling one or the payload is malformed or too large.
[[nodiscard]] std::optional<nlohmann::json> clean(std::string_view type, const nlohmann::json& payload);

// The fields of a `screen-share-state` frame to pass on (`active`, `streamId`, `hasAudio`), or nullopt when
// one is missing or malformed. Viewers split the stream id at its prefix to tell a screen from a camera.
[[nodiscard]] std::optional<nlohmann::json> shareState(const nlohmann::json& message);

}  // namespace murmelo::signal_payload
