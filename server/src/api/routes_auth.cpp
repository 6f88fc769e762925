#include "api/routes.h"
#include "domain/account_service.h"
#include "domain/user_records.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using http::RouteOptions;
using nlohmann::json;

void registerAuthRoutes(http::Router& router, AccountService& accounts) {
  const RouteOptions open{.requiresSession = false, .hashesPasswords = true};
  const RouteOptions whileLocked{.allowedWhilePasswordLocked = true};
  const RouteOptions newPassword{.allowedWhilePasswordLocked = true, .hashesPasswords = true};

  router.add("POST", "/api/auth/login", open, [&accounts](RequestContext& ctx) {
    SignedIn result = accounts.login(ctx.body(), ctx.request().remoteAddress);
    return json{{"token", result.token}, {"user", user_records::account(result.user)}};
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
