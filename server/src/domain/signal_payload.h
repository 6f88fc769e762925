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

// The payload to forward for a frame of this type (`offer`, `answer`, `ice-candidate`), or nullopt when
// the type is not a signalling one or the payload is malformed or too large.
[[nodiscard]] std::optional<nlohmann::json> clean(std::string_view type, const nlohmann::json& payload);

}  // namespace murmelo::signal_payload
