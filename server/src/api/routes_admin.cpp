/*
 * Maps four admin HTTP routes onto AdminService. Each handler passes the calling user first and
 * the {id} path parameter from idParam, so permission checks stay in the service. Results become
 * JSON, and calls with no result answer with an empty object.
 */
#include "api/routes.h"
#include "domain/admin_service.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using nlohmann::json;

void registerAdminRoutes(http::Router& router, AdminService& admin) {
  router.add("GET", "/api/admin/users", {}, [&admin](RequestContext& ctx) {
    return json{{"users", admin.listUsers(ctx.user())}};
  });
  // This is the only route here that sets hashesPasswords. The temporary password goes back to the
  // caller together with the user.
  router.add("POST", "/api/admin/users/{id}/reset-password", {.hashesPasswords = true}, [&admin](RequestContext& ctx) {
    PasswordReset reset = admin.resetPassword(ctx.user(), ctx.idParam("id"));
    return json{{"temporaryPassword", reset.temporaryPassword}, {"user", reset.user}};
  });
  router.add("POST", "/api/admin/users/{id}/revoke-sessions", {}, [&admin](RequestContext& ctx) {
    admin.revokeSessions(ctx.user(), ctx.idParam("id"));
    return json::object();
  });
  router.add("PATCH", "/api/admin/users/{id}/role", {}, [&admin](RequestContext& ctx) {
    admin.setAdmin(ctx.user(), ctx.idParam("id"), ctx.body());
    return json::object();
  });
}

}  // namespace murmelo
