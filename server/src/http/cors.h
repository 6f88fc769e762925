// Cross-origin rules: the page runs on its own origin (murmelo://app) and every request it makes carries
// custom headers, so preflights must be answered and every reply must name the allowed origin.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/api_types.h"

namespace murmelo::http {

class CorsPolicy {
 public:
  explicit CorsPolicy(std::vector<std::string> allowedOrigins) : allowed_(std::move(allowedOrigins)) {}

  bool isAllowed(std::string_view origin) const;
  // Adds Access-Control-Allow-Origin (and Vary) when the request's origin is allowed.
  void decorate(const ApiRequest& request, ApiResponse& response) const;
  ApiResponse preflight(const ApiRequest& request) const;

 private:
  std::vector<std::string> allowed_;
};

}  // namespace murmelo::http
