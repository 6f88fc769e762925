/*
 * Checks the configured ICE addresses at start-up and builds each user's iceServers list.
 * validateTurnSettings rejects unknown schemes, malformed addresses, TURN addresses without a
 * secret and a lifetime that is not positive. iceServersFor splits the addresses by scheme and
 * signs a time-limited user name for the TURN group.
 */
#include "domain/turn_credentials.h"

#include <stdexcept>

#include "util/crypto.h"

namespace murmelo {
namespace {

// substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isStun(std::string_view url) { return startsWith(url, "stun:") || startsWith(url, "stuns:"); }
bool isTurn(std::string_view url) { return startsWith(url, "turn:") || startsWith(url, "turns:"); }

}  // namespace

void validateTurnSettings(const TurnSettings& settings) {
  bool anyTurn = false;
  for (const std::string& url : settings.urls) {
    if (!isStun(url) && !isTurn(url)) {
      throw std::invalid_argument("--turn-url must start with stun:, stuns:, turn: or turns:: " + url);
    }
    // Six characters or fewer leave almost nothing after the scheme, and whitespace or quotes
    // anywhere are refused.
    if (url.size() <= 6 || url.find_first_of(" \t\r\n\"") != std::string::npos) {
      throw std::invalid_argument("invalid --turn-url: " + url);
    }
    anyTurn = anyTurn || isTurn(url);
  }
  // Only TURN addresses need a secret; a setup with STUN addresses only runs without one.
  if (anyTurn && settings.secret.empty()) throw std::invalid_argument("TURN addresses need --turn-secret-file");
  if (settings.credentialSeconds <= 0) throw std::invalid_argument("--turn-ttl must be positive");
}

nlohmann::json iceServersFor(const TurnSettings& settings, int64_t userId, int64_t nowSeconds) {
  nlohmann::json stun = nlohmann::json::array();
  nlohmann::json turn = nlohmann::json::array();
  for (const std::string& url : settings.urls) (isTurn(url) ? turn : stun).push_back(url);
  nlohmann::json servers = nlohmann::json::array();
  if (!stun.empty()) servers.push_back({{"urls", std::move(stun)}});
  // Without a secret, the TURN addresses are left out entirely and only the STUN group is sent.
  if (!turn.empty() && !settings.secret.empty()) {
    // The name starts with the expiry time, not the current time. For example, now 1000, a
    // lifetime of 3600 and user 42 give "4600:42".
    const std::string username = std::to_string(nowSeconds + settings.credentialSeconds) + ":" + std::to_string(userId);
    servers.push_back({{"urls", std::move(turn)},
                       {"username", username},
                       {"credential", crypto::hmacSha1Base64(settings.secret, username)}});
  }
  return servers;
}

}  // namespace murmelo
