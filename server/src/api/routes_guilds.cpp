#include "api/routes.h"
#include "app/app_services.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using nlohmann::json;

void registerGuildRoutes(http::Router& router, AppServices& app) {
  router.add("POST", "/api/guilds", {}, [&app](RequestContext& ctx) {
    return json{{"guild", app.guilds.create(ctx.user(), ctx.body())}};
  });
  router.add("DELETE", "/api/guilds/{guildId}", {}, [&app](RequestContext& ctx) {
    app.guilds.remove(ctx.user(), ctx.idParam("guildId"));
    return json::object();
  });
  router.add("DELETE", "/api/guilds/{guildId}/leave", {}, [&app](RequestContext& ctx) {
    app.guilds.leave(ctx.user(), ctx.idParam("guildId"));
    return json::object();
  });
  router.add("POST", "/api/guilds/{guildId}/channels", {}, [&app](RequestContext& ctx) {
    app.guilds.createChannel(ctx.user(), ctx.idParam("guildId"), ctx.body());
    return json::object();
  });
  router.add("DELETE", "/api/channels/{channelId}", {}, [&app](RequestContext& ctx) {
    app.guilds.deleteChannel(ctx.user(), ctx.idParam("channelId"));
    return json::object();
  });
}

}  // namespace murmelo
