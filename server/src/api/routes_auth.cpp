/*
 * Registers the /api/auth routes on AccountService and logs refused sign-ins. Three sets of route
 * options are shared among the five routes. Login and register both answer with a token and the
 * account record from user_records::account. Login catches a DomainError only to log it, then
 * rethrows it, so the error reply itself is left unchanged.
 */
#include "api/routes.h"
#include "domain/account_service.h"
#include "domain/user_records.h"
#include "http/request_context.h"
#include "util/log.h"

namespace murmelo {

using http::RequestContext;
using http::RouteOptions;
using nlohmann::json;

namespace {

// Refused sign-ins are the operator's evidence of guessing (and what a fail2ban filter reads). The login is
// logged as typed, cut short; the password never.
void logRefusedSignIn(RequestContext& ctx, const DomainError& refusal) {
  // substr counts bytes, so a 200-byte login is logged as its first 128 bytes, even when that cuts
  // a multi-byte character.
  constexpr std::size_t kLoggedLoginBytes = 128;
  const nlohmann::json& body = ctx.body();
  std::string login;
  // Only a string login is read. A missing or non-string value logs an empty login instead of
  // failing inside the json accessor.
  if (body.is_object() && body.contains("login") && body["login"].is_string()) {
    login = body["login"].get<std::string>().substr(0, kLoggedLoginBytes);
  }
  // The reason is "rate_limited" only for RateLimited. Anything else that reaches here is logged
  // as "credentials".
  const bool limited = refusal.kind == ErrorKind::RateLimited;
  log::info("sign_in_refused", {{"login", login},
                                {"address", ctx.request().remoteAddress},
                                {"reason", limited ? "rate_limited" : "credentials"}});
}

}  // namespace

void registerAuthRoutes(http::Router& router, AccountService& accounts) {
  // open is for login and register (no session, hashes). whileLocked is for me and logout.
  // newPassword combines the locked allowance with hashing, for the password change.
  const RouteOptions open{.requiresSession = false, .hashesPasswords = true};
  const RouteOptions whileLocked{.allowedWhilePasswordLocked = true};
  const RouteOptions newPassword{.allowedWhilePasswordLocked = true, .hashesPasswords = true};

  router.add("POST", "/api/auth/login", open, [&accounts](RequestContext& ctx) {
    try {
      SignedIn result = accounts.login(ctx.body(), ctx.request().remoteAddress);
      return json{{"token", result.token}, {"user", user_records::account(result.user)}};
    } catch (const DomainError& refusal) {
      // Other error kinds, such as bad input, are not logged. The bare throw rethrows the same
      // exception.
      if (refusal.kind == ErrorKind::Unauthorized || refusal.kind == ErrorKind::RateLimited) {
        logRefusedSignIn(ctx, refusal);
      }
      throw;
    }
  });
  router.add("POST", "/api/auth/register", open, [&accounts](RequestContext& ctx) {
    SignedIn result = accounts.registerUser(ctx.body(), ctx.request().remoteAddress);
    return json{{"token", result.token}, {"user", user_records::account(result.user)}};
  });
  router.add("GET", "/api/auth/me", whileLocked, [](RequestContext& ctx) {
    return json{{"user", user_records::account(ctx.user())}};
  });
  router.add("POST", "/api/auth/logout", whileLocked, [&accounts](RequestContext& ctx) {
    accounts.logout(ctx.caller());
    return json::object();
  });
  router.add("PATCH", "/api/auth/password", newPassword, [&accounts](RequestContext& ctx) {
    return json{{"user", user_records::account(accounts.changeTemporaryPassword(ctx.caller(), ctx.body()))}};
  });
}

}  // namespace murmelo
