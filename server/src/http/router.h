// Maps a method and a path pattern such as /api/users/{id}/profile to a handler.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace murmelo::http {

class RequestContext;
using Handler = std::function<nlohmann::json(RequestContext&)>;

constexpr std::size_t kDefaultBodyLimit = 64 * 1024;

struct RouteOptions {
  bool requiresSession = true;
  bool allowedWhilePasswordLocked = false;  // reachable while the account holds a temporary password
  std::size_t bodyLimit = kDefaultBodyLimit;
  bool hashesPasswords = false;  // runs Argon2id: served from the bounded password pool
  // For a route that hashes only for some requests: runs first on a general worker with the caller known,
  // refuses by throwing (input, rights, quotas, rate limits) and answers whether the handler will hash.
  // Refused requests and those without a password then never wait behind hashing.
  std::function<bool(RequestContext&)> hashesWhen;
  // A public page outside /api/: no server key, no session, no CORS; the handler replies through
  // RequestContext::reply.
  bool publicPage = false;
};

struct Route {
  std::string method;
  std::vector<std::string> segments;  // "{name}" marks a parameter
  RouteOptions options;
  Handler handler;
  std::string pattern;  // as registered, the label that counts its requests
};

using PathParams = std::vector<std::pair<std::string, std::string>>;

struct RouteMatch {
  const Route* route = nullptr;  // null when nothing matched
  bool pathExists = false;       // some route has this path with another method (405)
  PathParams params;
};

class Router {
 public:
  void add(std::string method, std::string_view pattern, RouteOptions options, Handler handler);
  RouteMatch match(std::string_view method, std::string_view path) const;
  [[nodiscard]] const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// Splits a path into its segments, percent-decoded; nullopt for malformed escapes or empty inner segments.
std::optional<std::vector<std::string>> splitPath(std::string_view path);

}  // namespace murmelo::http
