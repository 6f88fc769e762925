/*
 * Registers the profile edit, profile view and by-id friend request routes. The edit route gets a
 * 256 KiB body limit and answers with the updated user shaped by user_records::account.
 */
#include "api/routes.h"
#include "domain/profile_service.h"
#include "domain/social_service.h"
#include "domain/user_records.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using http::RouteOptions;
using nlohmann::json;

void registerProfileRoutes(http::Router& router, ProfileService& profiles, SocialService& social) {
  // Room for an avatar data address (about 200 000 characters) and the other fields.
  const RouteOptions profileBody{.bodyLimit = 256 * 1024};

  router.add("PATCH", "/api/auth/profile", profileBody, [&profiles](RequestContext& ctx) {
    return json{{"user", user_records::account(profiles.update(ctx.user(), ctx.body()))}};
  });
  router.add("GET", "/api/users/{id}/profile", {}, [&profiles](RequestContext& ctx) {
    return json{{"profile", profiles.view(ctx.user(), ctx.idParam("id"))}};
  });
  // This route goes through SocialService, which is why this registrar takes both services. Its
  // reply carries only the accepted flag.
  router.add("POST", "/api/users/{id}/friend-request", {}, [&social](RequestContext& ctx) {
    return json{{"accepted", social.requestById(ctx.user(), ctx.idParam("id")).accepted}};
  });
}

}  // namespace murmelo
