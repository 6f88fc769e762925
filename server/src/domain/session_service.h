// Session tokens: 256 random bits handed to the client once, stored only as a SHA-256 hash, with a
// sliding expiry capped by an absolute lifetime.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "domain/auth_context.h"
#include "domain/server_settings.h"
#include "store/store.h"

namespace murmelo {

class SessionService {
 public:
  SessionService(Store& store, const ServerSettings& settings) : store_(store), settings_(settings) {}

  // Returns the new token; only its hash is kept.
  std::string issue(int64_t userId);
  // The caller behind a token, or nullopt when it is unknown, expired or its user is gone.
  std::optional<AuthContext> authenticate(std::string_view token);
  void revoke(int64_t sessionId);
  // For long-lived sockets: false once the session has expired or was revoked; otherwise slides its expiry.
  bool stillValid(int64_t sessionId);
  // How often an open socket re-checks its session.
  int64_t recheckIntervalSeconds() const;

 private:
  // Checks expiry (deleting a dead session) and slides the expiry of a live one.
  bool keepAlive(const SessionRow& session);

  Store& store_;
  const ServerSettings& settings_;
};

}  // namespace murmelo
