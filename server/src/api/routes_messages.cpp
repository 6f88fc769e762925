/*
 * Binds the direct-message and channel message endpoints to MessageService, passing the session's
 * user, the id from the path and either the request body or a parsed history query. The history
 * and search routes share historyQuery, which turns a malformed query string into a 400 reply. The
 * two send routes share a larger body limit.
 */
#include <stdexcept>

#include "api/routes.h"
#include "domain/message_service.h"
#include "http/request_context.h"
#include "util/query_string.h"

namespace murmelo {

using http::RequestContext;
using http::RouteOptions;
using nlohmann::json;

namespace {

// Passes before, limit and q on as query_string::value returns them. That call throws
// std::invalid_argument on a malformed query, and this turns it into a 400 instead of letting it
// escape the route.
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

void registerMessageRoutes(http::Router& router, MessageService& messages) {
  // Room for a picture of up to 900 000 characters and the other fields.
  const RouteOptions sendBody{.bodyLimit = 1024 * 1024};

  router.add("GET", "/api/dm/{userId}", {}, [&messages](RequestContext& ctx) {
    return messages.directHistory(ctx.user(), ctx.idParam("userId"), historyQuery(ctx));
  });
  // The direct send replies with the stored message under "message".
  router.add("POST", "/api/dm/{userId}", sendBody, [&messages](RequestContext& ctx) {
    return json{{"message", messages.sendDirect(ctx.user(), ctx.idParam("userId"), ctx.body())}};
  });
  router.add("GET", "/api/dm/{userId}/search", {}, [&messages](RequestContext& ctx) {
    return messages.searchDirect(ctx.user(), ctx.idParam("userId"), historyQuery(ctx));
  });
  router.add("GET", "/api/channels/{channelId}/messages", {}, [&messages](RequestContext& ctx) {
    return messages.channelHistory(ctx.user(), ctx.idParam("channelId"), historyQuery(ctx));
  });
  // The channel send replies with an empty object and not the message, unlike the direct send
  // above.
  router.add("POST", "/api/channels/{channelId}/messages", sendBody, [&messages](RequestContext& ctx) {
    messages.sendToChannel(ctx.user(), ctx.idParam("channelId"), ctx.body());
    return json::object();
  });
  router.add("GET", "/api/channels/{channelId}/search", {}, [&messages](RequestContext& ctx) {
    return messages.searchChannel(ctx.user(), ctx.idParam("channelId"), historyQuery(ctx));
  });
}

}  // namespace murmelo
