#include "api/routes.h"
#include "domain/clock.h"
#include "domain/domain_error.h"
#include "domain/turn_credentials.h"
#include "domain/voice_service.h"
#include "http/request_context.h"
#include "util/rate_limiter.h"

namespace murmelo {

namespace {

// The page asks once per voice join; this leaves room for switching channels, not for harvesting.
constexpr RateRule kTurnRequestsPerUser{20, 600};

}  // namespace

void registerVoiceRoutes(http::Router& router, const TurnSettings& turn, const VoiceService& voice,
                         RateLimiter& limiter) {
  // Refused under a temporary password like every other route: no relay access before the change.
  router.add("GET", "/api/turn", {}, [&turn, &voice, &limiter](http::RequestContext& ctx) {
    const int64_t now = nowSeconds();
    const std::string key = "turn:" + std::to_string(ctx.user().id);
    // Every attempt counts, refused ones too, so a refusal is no cheaper to repeat than a credential.
    if (!limiter.allow(key, kTurnRequestsPerUser, now)) {
      throw DomainError(ErrorKind::RateLimited, "Слишком много запросов. Подожди немного.",
                        limiter.retryAfter(key, kTurnRequestsPerUser, now));
    }
    // A relay is for a call: the page asks right after the server seats it.
    if (!voice.isSeated(ctx.user().id)) {
      throw DomainError(ErrorKind::Forbidden, "Ретранслятор доступен только в голосовом канале");
    }
    return nlohmann::json{{"iceServers", iceServersFor(turn, ctx.user().id, now)}};
  });
}

}  // namespace murmelo
