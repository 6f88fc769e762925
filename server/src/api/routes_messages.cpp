#include <stdexcept>

#include "api/routes.h"
#include "app/app_services.h"
#include "http/request_context.h"
#include "util/query_string.h"

namespace murmelo {

using http::RequestContext;
using http::RouteOptions;
using nlohmann::json;

namespace {

HistoryQuery historyQuery(const RequestContext& ctx) {
  const std::string& query = ctx.request().query;
  try {
    return HistoryQuery{query_string::value(query, "before"), query_string::value(query, "limit"),
                        query_string::value(query, "q")};
  } catch (const std::invalid_argument&) {
    throw http::ApiError(400, "Некорректные параметры запроса");
  }
}

}  // namespace

void registerMessageRoutes(http::Router& router, AppServices& app) {
  // Room for a picture of up to 900 000 characters and the other fields.
  const RouteOptions sendBody{.bodyLimit = 1024 * 1024};

  router.add("GET", "/api/dm/{userId}", {}, [&app](RequestContext& ctx) {
    return app.messages.directHistory(ctx.user(), ctx.idParam("userId"), historyQuery(ctx));
  });
  router.add("POST", "/api/dm/{userId}", sendBody, [&app](RequestContext& ctx) {
    return json{{"message", app.messages.sendDirect(ctx.user(), ctx.idParam("userId"), ctx.body())}};
  });
  router.add("GET", "/api/dm/{userId}/search", {}, [&app](RequestContext& ctx) {
    return app.messages.searchDirect(ctx.user(), ctx.idParam("userId"), historyQuery(ctx));
  });
  router.add("GET", "/api/channels/{channelId}/messages", {}, [&app](RequestContext& ctx) {
    return app.messages.channelHistory(ctx.user(), ctx.idParam("channelId"), historyQuery(ctx));
  });
  router.add("POST", "/api/channels/{channelId}/messages", sendBody, [&app](RequestContext& ctx) {
    app.messages.sendToChannel(ctx.user(), ctx.idParam("channelId"), ctx.body());
    return json::object();
  });
  router.add("GET", "/api/channels/{channelId}/search", {}, [&app](RequestContext& ctx) {
    return app.messages.searchChannel(ctx.user(), ctx.idParam("channelId"), historyQuery(ctx));
  });
}

}  // namespace murmelo
