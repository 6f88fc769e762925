#include "api/routes.h"
#include "domain/clock.h"
#include "domain/turn_credentials.h"
#include "http/request_context.h"

namespace murmelo {

void registerVoiceRoutes(http::Router& router, const TurnSettings& turn) {
  // Refused under a temporary password like every other route: no relay access before the change.
  router.add("GET", "/api/turn", {}, [&turn](http::RequestContext& ctx) {
    return nlohmann::json{{"iceServers", iceServersFor(turn, ctx.user().id, nowSeconds())}};
  });
}

}  // namespace murmelo
