// Settings every layer reads; filled from the command line at start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "domain/turn_credentials.h"
#include "util/crypto.h"

namespace murmelo {

struct ServerSettings {
  std::string serverKey;
  std::vector<std::string> allowedOrigins{"murmelo://app"};
  std::string publicUrl;
  // Reverse proxies whose X-Forwarded-For is believed (exact addresses as the server sees them).
  std::vector<std::string> trustedProxies;
  int64_t sessionIdleSeconds = 30 * 86400;  // sliding expiry
  int64_t sessionMaxSeconds = 180 * 86400;  // absolute cap from sign-in
  double rateLimitScale = 1.0;
  crypto::PasswordCost passwordCost = crypto::PasswordCost::interactive();
  bool registrationOpen = true;
  int guildCreateLimit = 5;
  // Realtime limits
  int64_t wsAuthTimeoutSeconds = 10;
  int64_t wsIdleTimeoutSeconds = 30;
  std::size_t wsMaxFrameBytes = 64 * 1024;
  std::size_t wsMaxSocketsPerUser = 5;
  TurnSettings turn;  // ICE servers for voice; none by default
};

}  // namespace murmelo
