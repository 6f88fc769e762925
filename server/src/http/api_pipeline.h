// Every request passes through here (public pages outside /api/ take a shorter path): CORS, the server key, the route,
// the session, the temporary-password lock, the handler, and errors turned into {"detail": ...} replies.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "domain/domain_error.h"
#include "domain/server_settings.h"
#include "domain/session_service.h"
#include "http/api_types.h"
#include "http/cors.h"
#include "http/request_context.h"
#include "http/router.h"
#include "util/server_metrics.h"

namespace murmelo::http {

// The HTTP status that answers a domain refusal of this kind.
[[nodiscard]] int statusFor(ErrorKind kind);

// Where a request runs: the general workers or the bounded password pool.
enum class PasswordPool { Never, Always, Decide };

// The admission of a route that decides per request: a refusal to send as it is, or where to run it.
struct Admission {
  std::optional<ApiResponse> refusal;
  bool hashes = false;
};

class ApiPipeline {
 public:
  ApiPipeline(const Router& router, SessionService& sessions, const ServerSettings& settings)
      : router_(router), sessions_(sessions), settings_(settings), cors_(settings.allowedOrigins) {}

  [[nodiscard]] ApiResponse handle(const ApiRequest& request) const;
  // Body limit of the route at this address (the transport enforces it while reading).
  [[nodiscard]] std::size_t bodyLimitFor(std::string_view method, std::string_view path) const;
  // Whether the route at this address hashes passwords (the transport runs those on their own pool).
  [[nodiscard]] PasswordPool passwordPoolFor(std::string_view method, std::string_view path) const;
  // For PasswordPool::Decide: the route's admission check, cheap and on a general worker.
  [[nodiscard]] Admission admit(const ApiRequest& request) const;
  // The row that counts a request at this address in the request metrics: its route template, or one of
  // the two rows after them, preflights and everything that matched no route.
  [[nodiscard]] std::size_t metricsRow(std::string_view method, std::string_view path) const;
  // The labels of those rows, in row order.
  [[nodiscard]] std::vector<metrics::RequestTable::RouteLabel> metricsRows() const;
  // A refusal built outside a handler (for example 413 from the transport), with CORS headers.
  [[nodiscard]] ApiResponse errorResponse(const ApiRequest& request, int status, std::string_view detail) const;

 private:
  template <typename Step>
  ApiResponse guarded(const ApiRequest& request, Step step) const;
  // The matched /api route with the caller signed in and allowed; throws the refusal otherwise.
  RequestContext authorized(const ApiRequest& request, RouteMatch& match) const;
  ApiResponse dispatch(const ApiRequest& request) const;
  ApiResponse dispatchPage(const ApiRequest& request) const;
  ApiResponse jsonReply(const ApiRequest& request, nlohmann::json result, int64_t userId) const;

  const Router& router_;
  SessionService& sessions_;
  const ServerSettings& settings_;
  CorsPolicy cors_;
};

}  // namespace murmelo::http
