/*
 * Applies CORS to API replies: origins must match the configured list exactly, decorate names an
 * allowed origin on ordinary replies, and preflight answers OPTIONS with 204 or a JSON 403.
 */
#include "http/cors.h"

#include <algorithm>

#include "util/json_io.h"

namespace murmelo::http {

bool CorsPolicy::isAllowed(std::string_view origin) const {
  return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

void CorsPolicy::decorate(const ApiRequest& request, ApiResponse& response) const {
  // Added for every origin, allowed or not, because the reply differs by Origin and a cache must
  // not reuse one origin's reply for another.
  response.headers.emplace_back("Vary", "Origin");
  if (request.hasOrigin && isAllowed(request.origin)) {
    response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
  }
}

ApiResponse CorsPolicy::preflight(const ApiRequest& request) const {
  ApiResponse response;
  // An absent or unlisted origin gets no allow header, so the browser never sends the real
  // request.
  if (!request.hasOrigin || !isAllowed(request.origin)) {
    response.status = 403;
    response.body = jsonio::dump(nlohmann::json{{"detail", "Запросы с этого адреса не разрешены"}});
    response.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    response.headers.emplace_back("Vary", "Origin");
    return response;
  }
  response.status = 204;
  decorate(request, response);
  response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  response.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Server-Key");
  // Browsers may reuse this preflight answer for 600 seconds.
  response.headers.emplace_back("Access-Control-Max-Age", "600");
  return response;
}

}  // namespace murmelo::http
