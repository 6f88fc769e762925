#include "api/routes.h"
#include "domain/clock.h"
#include "domain/domain_error.h"
#include "domain/turn_credentials.h"
#include "http/request_context.h"
#include "util/rate_limiter.h"

namespace murmelo {

namespace {

// The page asks once per voice preparation; this leaves room for reconnects, not for harvesting.
constexpr RateRule kTurnRequestsPerUser{20, 600};

}  // namespace

void registerVoiceRoutes(http::Router& router, const TurnSettings& turn, RateLimiter& limiter) {
  // Refused under a temporary password like every other route: no relay access before the change.
  router.add("GET", "/api/turn", {}, [&turn, &limiter](http::RequestContext& ctx) {
    const int64_t now = nowSeconds();
    const std::string key = "turn:" + std::to_string(ctx.user().id);
    if (!limiter.allow(key, kTurnRequestsPerUser, now)) {
      throw DomainError(ErrorKind::RateLimited, "Слишком много запросов. Подожди немного.",
                        limiter.retryAfter(key, kTurnRequestsPerUser, now));
    }
    return nlohmann::json{{"iceServers", iceServersFor(turn, ctx.user().id, now)}};
  });
}

}  // namespace murmelo
