// Transport-neutral HTTP request and reply, so routing and handlers never see the network library.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace murmelo::http {

struct ApiRequest {
  std::string method;  // upper case: GET, POST, ...
  std::string path;    // without the query
  std::string query;   // text after '?', possibly empty
  std::string body;
  std::string remoteAddress;
  // Only the headers the server reads, already extracted by the transport.
  std::string origin;
  std::string serverKey;
  std::string authorization;
  std::string host;         // the Host header (public pages check a form's Origin against it)
  std::string ifNoneMatch;  // a cached picture's validator
  bool hasOrigin = false;
};

struct ApiResponse;
// A reply that is finished elsewhere (an outbound request): called once with the function that takes the
// reply, so the transport waits for it without holding a worker.
using LaterResponse = std::function<void(std::function<void(ApiResponse)>)>;

struct ApiResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int64_t userId = 0;   // the signed-in caller, 0 for none: large replies are held per user as well
  LaterResponse later;  // when set, the reply is what it hands over, not this one
};

// A refusal with its status and the Russian text shown to the user.
struct ApiError : std::runtime_error {
  ApiError(int status, std::string detail, int64_t retryAfterSeconds = 0)
      : std::runtime_error(detail), status(status), detail(std::move(detail)), retryAfter(retryAfterSeconds) {}
  int status;
  std::string detail;
  int64_t retryAfter;
};

}  // namespace murmelo::http
