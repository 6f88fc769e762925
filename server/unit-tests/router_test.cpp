/*
 * Checks that the router picks a route by method and path, binding `{name}` segments as
 * parameters. When no route fits, `pathExists` tells a wrong method (405) from an unknown path
 * (404). `RequestContext` then turns parameters and body into values, reporting bad input as an
 * `ApiError` carrying an HTTP status.
 */
#include <gtest/gtest.h>

#include "http/request_context.h"
#include "http/router.h"

using namespace murmelo::http;

namespace {
// Each handler returns its own name as JSON, so `run` can report which route matched.
Handler named(std::string name) {
  return [name](RequestContext&) { return nlohmann::json(name); };
}
std::string run(const Router& router, const char* method, const char* path) {
  const RouteMatch m = router.match(method, path);
  // With no route, `pathExists` decides between 405 and 404.
  if (!m.route) return m.pathExists ? "405" : "404";
  ApiRequest request;
  RequestContext ctx(request, m.params);
  return m.route->handler(ctx).get<std::string>();
}
}  // namespace

TEST(Router, MatchesMethodsPathsAndPrefersLiterals) {
  Router router;
  router.add("DELETE", "/api/friends/{userId}", {}, named("remove"));
  router.add("POST", "/api/friends/request", {}, named("request"));
  router.add("POST", "/api/friends/{userId}", {}, named("by-id"));
  router.add("GET", "/api/users/{id}/profile", {}, named("profile"));

  // The literal segment "request" wins; "12" falls to the `{userId}` route.
  EXPECT_EQ(run(router, "POST", "/api/friends/request"), "request");
  EXPECT_EQ(run(router, "POST", "/api/friends/12"), "by-id");
  EXPECT_EQ(run(router, "DELETE", "/api/friends/12"), "remove");
  EXPECT_EQ(run(router, "GET", "/api/users/7/profile"), "profile");
  EXPECT_EQ(run(router, "GET", "/api/users/7/profile/"), "profile");  // trailing slash tolerated
  EXPECT_EQ(run(router, "PUT", "/api/users/7/profile"), "405");
  EXPECT_EQ(run(router, "GET", "/api/users/7"), "404");
  // An empty segment does not bind a parameter.
  EXPECT_EQ(run(router, "GET", "/api/users//profile"), "404");
  EXPECT_EQ(run(router, "GET", "/api/users/%2/profile"), "404");  // broken escape
}

TEST(Router, IdParametersMustBePositiveDecimals) {
  Router router;
  router.add("GET", "/api/users/{id}/profile", {}, named("profile"));
  ApiRequest request;
  const struct {
    const char* path;
    int64_t id;  // 0: refused with 404
  } cases[] = {{"/api/users/42/profile", 42},    {"/api/users/0/profile", 0},
               {"/api/users/-3/profile", 0},     {"/api/users/+3/profile", 0},
               {"/api/users/1e3/profile", 0},    {"/api/users/99999999999999999999/profile", 0},
               {"/api/users/%34%32/profile", 42}};
  for (const auto& c : cases) {
    const RouteMatch m = router.match("GET", c.path);
    // Every case matches the route; a bad id is refused only when `idParam` reads it, as an
    // `ApiError` with status 404.
    ASSERT_NE(m.route, nullptr) << c.path;
    RequestContext ctx(request, m.params);
    if (c.id > 0) {
      EXPECT_EQ(ctx.idParam("id"), c.id) << c.path;
    } else {
      try {
        ctx.idParam("id");
        ADD_FAILURE() << c.path << " accepted";
      } catch (const ApiError& e) {
        EXPECT_EQ(e.status, 404) << c.path;
      }
    }
  }
}

TEST(RequestContext, BodyMustBeAJsonObject) {
  const struct {
    const char* body;
    int status;  // 0: accepted
  } cases[] = {{"", 0}, {"{\"a\":1}", 0}, {"[1]", 400}, {"{", 400}, {"null", 400}, {"\"x\"", 400}};
  for (const auto& c : cases) {
    ApiRequest request;
    request.body = c.body;
    RequestContext ctx(request, {});
    try {
      EXPECT_TRUE(ctx.body().is_object());
      EXPECT_EQ(c.status, 0) << c.body;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, c.status) << c.body;
    }
  }
}
