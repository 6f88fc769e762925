/*
 * Registers the guild invitation routes on InviteService. Invitation links are named by a text
 * code read with textParam, while guilds and direct invites use numeric ids. Most handlers wrap
 * the service result under a key or answer with an empty object.
 */
#include "api/routes.h"
#include "domain/invite_service.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using nlohmann::json;

void registerInviteRoutes(http::Router& router, InviteService& invites) {
  // Sends a direct invitation to a friend. The request body goes to the service unchanged.
  router.add("POST", "/api/guilds/{guildId}/invite", {}, [&invites](RequestContext& ctx) {
    invites.inviteFriend(ctx.user(), ctx.idParam("guildId"), ctx.body());
    return json::object();
  });
  router.add("GET", "/api/guilds/{guildId}/invite-links", {}, [&invites](RequestContext& ctx) {
    return json{{"links", invites.links(ctx.user(), ctx.idParam("guildId"))}};
  });
  router.add("POST", "/api/guilds/{guildId}/invite-links", {}, [&invites](RequestContext& ctx) {
    return json{{"invite", invites.createLink(ctx.user(), ctx.idParam("guildId"), ctx.body())}};
  });
  // A link is revoked by its code within the guild from the path.
  router.add("DELETE", "/api/guilds/{guildId}/invite-links/{code}", {}, [&invites](RequestContext& ctx) {
    invites.revokeLink(ctx.user(), ctx.idParam("guildId"), ctx.textParam("code"));
    return json::object();
  });
  router.add("POST", "/api/guild-invites/{inviteId}/respond", {}, [&invites](RequestContext& ctx) {
    invites.respond(ctx.user(), ctx.idParam("inviteId"), ctx.body());
    return json::object();
  });
  // previewLink's result is sent as it is, without being wrapped under a key like the other
  // replies.
  router.add("GET", "/api/invite-links/{code}", {},
             [&invites](RequestContext& ctx) { return invites.previewLink(ctx.user(), ctx.textParam("code")); });
  // Answers with the id of the guild that was joined, under guildId.
  router.add("POST", "/api/invite-links/{code}/join", {}, [&invites](RequestContext& ctx) {
    return json{{"guildId", invites.joinByLink(ctx.user(), ctx.textParam("code"))}};
  });
}

}  // namespace murmelo
