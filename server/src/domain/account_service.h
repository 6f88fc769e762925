// Registration, sign-in, the temporary-password change and sign-out.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "domain/auth_context.h"
#include "domain/domain_error.h"
#include "domain/fanout_port.h"
#include "domain/known_addresses.h"
#include "domain/server_settings.h"
#include "domain/session_service.h"
#include "domain/sign_in_delay.h"
#include "store/store.h"
#include "util/rate_limiter.h"

namespace murmelo {

struct SignedIn {
  std::string token;
  UserRow user;
};

class AccountService {
 public:
  AccountService(Store& store, SessionService& sessions, FanOutPort& bus, RateLimiter& limiter,
                 const ServerSettings& settings)
      : store_(store),
        sessions_(sessions),
        bus_(bus),
        limiter_(limiter),
        settings_(settings),
        signInDelay_(settings.rateLimitScale) {}

  SignedIn registerUser(const nlohmann::json& body, const std::string& address);
  SignedIn login(const nlohmann::json& body, const std::string& address);
  // The same checks and rate limits without issuing a session (the public invite page signs nobody in).
  [[nodiscard]] UserRow createRegisteredAccount(const nlohmann::json& body, const std::string& address);
  [[nodiscard]] UserRow checkCredentials(const nlohmann::json& body, const std::string& address);
  UserRow changeTemporaryPassword(const AuthContext& caller, const nlohmann::json& body);
  void logout(const AuthContext& caller);

  // Creates an account with a unique friend code; used by registration and the create-admin command.
  // Throws DomainError Conflict when the login is taken.
  UserRow createAccount(NewUser user);

 private:
  Store& store_;
  SessionService& sessions_;
  FanOutPort& bus_;
  RateLimiter& limiter_;
  const ServerSettings& settings_;
  KnownAddresses knownAddresses_;
  SignInDelay signInDelay_;
};

}  // namespace murmelo
