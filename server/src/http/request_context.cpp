/*
 * Gives handlers their view of one request: the body is parsed on first use and kept, path
 * parameters are looked up by name, and bad input throws ApiError carrying the status and text of
 * the reply.
 */
#include "http/request_context.h"

#include <charconv>
#include <stdexcept>

#include "util/json_io.h"

namespace murmelo::http {

const nlohmann::json& RequestContext::body() {
  // Parsed on the first call only; a JSON array or scalar is refused like malformed text.
  if (!body_) {
    if (request_.body.empty()) {
      body_ = nlohmann::json::object();
    } else {
      auto parsed = jsonio::parse(request_.body);
      if (!parsed) throw ApiError(400, "Некорректный JSON в запросе");
      if (!parsed->is_object()) throw ApiError(400, "Тело запроса должно быть JSON-объектом");
      body_ = std::move(*parsed);
    }
  }
  return *body_;
}

int64_t RequestContext::idParam(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key != name) continue;
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
    // The first parameter with this name decides; zero, negatives, a sign, trailing text or
    // overflow answer 404, while "0042" reads as 42.
    if (ec != std::errc() || end != value.data() + value.size() || id <= 0 || value.front() == '+') break;
    return id;
  }
  throw ApiError(404, "Не найдено");
}

const std::string& RequestContext::textParam(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key == name) return value;
  }
  throw ApiError(404, "Не найдено");
}

const AuthContext& RequestContext::caller() const {
  // A logic_error rather than ApiError, since a route without a session never had a caller set.
  if (!caller_) throw std::logic_error("route without a session asked for the caller");
  return *caller_;
}

}  // namespace murmelo::http
