#include "api/routes.h"
#include "app/app_services.h"
#include "domain/clock.h"
#include "domain/turn_credentials.h"
#include "http/request_context.h"

namespace murmelo {

void registerVoiceRoutes(http::Router& router, AppServices& app) {
  // Refused under a temporary password like every other route: no relay access before the change.
  router.add("GET", "/api/turn", {}, [&app](http::RequestContext& ctx) {
    return nlohmann::json{{"iceServers", iceServersFor(app.settings.turn, ctx.user().id, nowSeconds())}};
  });
}

}  // namespace murmelo
