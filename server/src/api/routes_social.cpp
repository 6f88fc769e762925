#include "api/routes.h"
#include "app/app_services.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using nlohmann::json;

void registerSocialRoutes(http::Router& router, AppServices& app) {
  router.add("GET", "/api/social", {}, [&app](RequestContext& ctx) { return app.social.snapshot(ctx.user()); });
  router.add("POST", "/api/friends/request", {}, [&app](RequestContext& ctx) {
    const FriendRequestReply reply = app.social.requestByCode(ctx.user(), ctx.body());
    return json{
        {"accepted", reply.accepted},
        {"user", {{"id", reply.target.id}, {"nickname", reply.target.nickname}, {"isBot", reply.target.isBot}}}};
  });
  router.add("POST", "/api/friends/requests/{requestId}/respond", {}, [&app](RequestContext& ctx) {
    app.social.respond(ctx.user(), ctx.idParam("requestId"), ctx.body());
    return json::object();
  });
  router.add("DELETE", "/api/friends/{userId}", {}, [&app](RequestContext& ctx) {
    app.social.removeFriend(ctx.user(), ctx.idParam("userId"));
    return json::object();
  });
}

}  // namespace murmelo
