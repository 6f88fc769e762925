// Every request passes through here (public pages outside /api/ take a shorter path): CORS, the server key, the route,
// the session, the temporary-password lock, the handler, and errors turned into {"detail": ...} replies.
#pragma once
#include <cstddef>
#include <string_view>

#include "domain/domain_error.h"
#include "domain/server_settings.h"
#include "domain/session_service.h"
#include "http/api_types.h"
#include "http/cors.h"
#include "http/router.h"

namespace murmelo::http {

// The HTTP status that answers a domain refusal of this kind.
[[nodiscard]] int statusFor(ErrorKind kind);

class ApiPipeline {
 public:
  ApiPipeline(const Router& router, SessionService& sessions, const ServerSettings& settings)
      : router_(router), sessions_(sessions), settings_(settings), cors_(settings.allowedOrigins) {}

  [[nodiscard]] ApiResponse handle(const ApiRequest& request) const;
  // Body limit of the route at this address (the transport enforces it while reading).
  [[nodiscard]] std::size_t bodyLimitFor(std::string_view method, std::string_view path) const;
  // Whether the route at this address hashes passwords (the transport runs those on their own pool).
  [[nodiscard]] bool hashesPasswords(std::string_view method, std::string_view path) const;
  // A refusal built outside a handler (for example 413 from the transport), with CORS headers.
  [[nodiscard]] ApiResponse errorResponse(const ApiRequest& request, int status, std::string_view detail) const;

 private:
  ApiResponse dispatch(const ApiRequest& request) const;
  ApiResponse dispatchPage(const ApiRequest& request) const;

  const Router& router_;
  SessionService& sessions_;
  const ServerSettings& settings_;
  CorsPolicy cors_;
};

}  // namespace murmelo::http
