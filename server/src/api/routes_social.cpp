/*
 * Registers the social snapshot, friend request by code, request response and friend removal
 * routes, each acting as the session's user and handing the request body or path id to
 * SocialService.
 */
#include "api/routes.h"
#include "domain/social_service.h"
#include "http/request_context.h"

namespace murmelo {

using http::RequestContext;
using nlohmann::json;

void registerSocialRoutes(http::Router& router, SocialService& social) {
  router.add("GET", "/api/social", {}, [&social](RequestContext& ctx) { return social.snapshot(ctx.user()); });
  router.add("POST", "/api/friends/request", {}, [&social](RequestContext& ctx) {
    // Unlike the by-id request on the profile routes, this reply also names the target user by id,
    // nickname and bot flag, since the caller only knew a code.
    const FriendRequestReply reply = social.requestByCode(ctx.user(), ctx.body());
    return json{
        {"accepted", reply.accepted},
        {"user", {{"id", reply.target.id}, {"nickname", reply.target.nickname}, {"isBot", reply.target.isBot}}}};
  });
  router.add("POST", "/api/friends/requests/{requestId}/respond", {}, [&social](RequestContext& ctx) {
    social.respond(ctx.user(), ctx.idParam("requestId"), ctx.body());
    return json::object();
  });
  // Like respond, removal replies with an empty object.
  router.add("DELETE", "/api/friends/{userId}", {}, [&social](RequestContext& ctx) {
    social.removeFriend(ctx.user(), ctx.idParam("userId"));
    return json::object();
  });
}

}  // namespace murmelo
