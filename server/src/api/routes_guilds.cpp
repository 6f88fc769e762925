/*
 * Registers the guild and channel HTTP routes on GuildService. Each handler passes the calling
 * user and the numeric path parameter, and answers with the new guild or an empty object. Channel
 * creation is the only route with a per-request hashing decision.
 */
#include "api/routes.h"
#include "domain/guild_service.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using http::RouteOptions;
using nlohmann::json;

void registerGuildRoutes(http::Router& router, GuildService& guilds) {
  router.add("POST", "/api/guilds", {}, [&guilds](RequestContext& ctx) {
    return json{{"guild", guilds.create(ctx.user(), ctx.body())}};
  });
  // Deletes the whole guild. Leaving uses the separate /leave path below.
  router.add("DELETE", "/api/guilds/{guildId}", {}, [&guilds](RequestContext& ctx) {
    guilds.remove(ctx.user(), ctx.idParam("guildId"));
    return json::object();
  });
  router.add("DELETE", "/api/guilds/{guildId}/leave", {}, [&guilds](RequestContext& ctx) {
    guilds.leave(ctx.user(), ctx.idParam("guildId"));
    return json::object();
  });
  // Only a voice channel with a password hashes; the rest, and every refusal, stay off the password pool.
  const RouteOptions newChannel{.hashesWhen = [&guilds](RequestContext& ctx) {
    // The decision comes from admitChannel, which gets the same user, address, guild id and body
    // that createChannel receives afterwards.
    return guilds.admitChannel(ctx.user(), ctx.request().remoteAddress, ctx.idParam("guildId"), ctx.body());
  }};
  router.add("POST", "/api/guilds/{guildId}/channels", newChannel, [&guilds](RequestContext& ctx) {
    guilds.createChannel(ctx.user(), ctx.idParam("guildId"), ctx.body());
    return json::object();
  });
  // Channels are addressed by their own id, with no guild in the path.
  router.add("DELETE", "/api/channels/{channelId}", {}, [&guilds](RequestContext& ctx) {
    guilds.deleteChannel(ctx.user(), ctx.idParam("channelId"));
    return json::object();
  });
}

}  // namespace murmelo
