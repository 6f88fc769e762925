#include "api/routes.h"
#include "app/app_services.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using nlohmann::json;

void registerInviteRoutes(http::Router& router, AppServices& app) {
  router.add("POST", "/api/guilds/{guildId}/invite", {}, [&app](RequestContext& ctx) {
    app.invites.inviteFriend(ctx.user(), ctx.idParam("guildId"), ctx.body());
    return json::object();
  });
  router.add("GET", "/api/guilds/{guildId}/invite-links", {}, [&app](RequestContext& ctx) {
    return json{{"links", app.invites.links(ctx.user(), ctx.idParam("guildId"))}};
  });
  router.add("POST", "/api/guilds/{guildId}/invite-links", {}, [&app](RequestContext& ctx) {
    return json{{"invite", app.invites.createLink(ctx.user(), ctx.idParam("guildId"), ctx.body())}};
  });
  router.add("DELETE", "/api/guilds/{guildId}/invite-links/{code}", {}, [&app](RequestContext& ctx) {
    app.invites.revokeLink(ctx.user(), ctx.idParam("guildId"), ctx.textParam("code"));
    return json::object();
  });
  router.add("POST", "/api/guild-invites/{inviteId}/respond", {}, [&app](RequestContext& ctx) {
    app.invites.respond(ctx.user(), ctx.idParam("inviteId"), ctx.body());
    return json::object();
  });
  router.add("GET", "/api/invite-links/{code}", {},
             [&app](RequestContext& ctx) { return app.invites.previewLink(ctx.user(), ctx.textParam("code")); });
  router.add("POST", "/api/invite-links/{code}/join", {}, [&app](RequestContext& ctx) {
    return json{{"guildId", app.invites.joinByLink(ctx.user(), ctx.textParam("code"))}};
  });
}

}  // namespace murmelo
