// A reply that is not JSON (the public pages outside /api/): its own status, content type and headers.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace murmelo::http {

struct PageReply {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace murmelo::http
