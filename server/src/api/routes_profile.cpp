#include "api/routes.h"
#include "app/app_services.h"
#include "domain/records.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using http::RouteOptions;
using nlohmann::json;

void registerProfileRoutes(http::Router& router, AppServices& app) {
  // Room for an avatar data address (about 200 000 characters) and the other fields.
  const RouteOptions profileBody{.bodyLimit = 256 * 1024};

  router.add("PATCH", "/api/auth/profile", profileBody, [&app](RequestContext& ctx) {
    return json{{"user", records::account(app.profiles.update(ctx.user(), ctx.body()))}};
  });
  router.add("GET", "/api/users/{id}/profile", {}, [&app](RequestContext& ctx) {
    return json{{"profile", app.profiles.view(ctx.user(), ctx.idParam("id"))}};
  });
  router.add("POST", "/api/users/{id}/friend-request", {}, [&app](RequestContext& ctx) {
    return json{{"accepted", app.social.requestById(ctx.user(), ctx.idParam("id")).accepted}};
  });
}

}  // namespace murmelo
