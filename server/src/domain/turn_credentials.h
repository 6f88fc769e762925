// ICE servers handed to a signed-in user: the configured STUN addresses, and the TURN addresses with a
// time-limited credential in the TURN server's shared-secret scheme (user name "expiry:userId",
// credential base64 HMAC-SHA-1 of that name under the secret). The secret itself never leaves the server.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace murmelo {

struct TurnSettings {
  std::vector<std::string> urls;  // stun:, turn: and turns: addresses
  std::string secret;             // empty: TURN addresses are not handed out
  // The start of one call and a margin: the relay checks a credential when it allocates a relay (refreshes
  // of that relay go on), the page asks at every join and again before a late connection, and a
  // credential cannot be taken back before it expires (see the README).
  int64_t credentialSeconds = 3600;
};

// Throws std::invalid_argument with a message for the operator when an address is not a STUN or TURN one,
// or TURN addresses are configured without a secret.
void validateTurnSettings(const TurnSettings& settings);

// The `iceServers` list; empty without settings.
[[nodiscard]] nlohmann::json iceServersFor(const TurnSettings& settings, int64_t userId, int64_t nowSeconds);

}  // namespace murmelo
