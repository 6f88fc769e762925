#include "api/routes.h"
#include "app/app_services.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using nlohmann::json;

void registerAdminRoutes(http::Router& router, AppServices& app) {
  router.add("GET", "/api/admin/users", {}, [&app](RequestContext& ctx) {
    return json{{"users", app.admin.listUsers(ctx.user())}};
  });
  router.add("POST", "/api/admin/users/{id}/reset-password", {.hashesPasswords = true}, [&app](RequestContext& ctx) {
    PasswordReset reset = app.admin.resetPassword(ctx.user(), ctx.idParam("id"));
    return json{{"temporaryPassword", reset.temporaryPassword}, {"user", reset.user}};
  });
  router.add("POST", "/api/admin/users/{id}/revoke-sessions", {}, [&app](RequestContext& ctx) {
    app.admin.revokeSessions(ctx.user(), ctx.idParam("id"));
    return json::object();
  });
  router.add("PATCH", "/api/admin/users/{id}/role", {}, [&app](RequestContext& ctx) {
    app.admin.setAdmin(ctx.user(), ctx.idParam("id"), ctx.body());
    return json::object();
  });
}

}  // namespace murmelo
