#include "api/routes.h"
#include "domain/guild_service.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using nlohmann::json;

void registerGuildRoutes(http::Router& router, GuildService& guilds) {
  router.add("POST", "/api/guilds", {}, [&guilds](RequestContext& ctx) {
    return json{{"guild", guilds.create(ctx.user(), ctx.body())}};
  });
  router.add("DELETE", "/api/guilds/{guildId}", {}, [&guilds](RequestContext& ctx) {
    guilds.remove(ctx.user(), ctx.idParam("guildId"));
    return json::object();
  });
  router.add("DELETE", "/api/guilds/{guildId}/leave", {}, [&guilds](RequestContext& ctx) {
    guilds.leave(ctx.user(), ctx.idParam("guildId"));
    return json::object();
  });
  router.add("POST", "/api/guilds/{guildId}/channels", {}, [&guilds](RequestContext& ctx) {
    guilds.createChannel(ctx.user(), ctx.idParam("guildId"), ctx.body());
    return json::object();
  });
  router.add("DELETE", "/api/channels/{channelId}", {}, [&guilds](RequestContext& ctx) {
    guilds.deleteChannel(ctx.user(), ctx.idParam("channelId"));
    return json::object();
  });
}

}  // namespace murmelo
