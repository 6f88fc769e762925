/*
 * Turns an ApiRequest into an ApiResponse. Paths under /api/ pass the server key check, a route
 * match and, when the route needs it, a session check; then the handler's JSON is wrapped with
 * JSON headers and CORS headers. Other paths go only to routes marked as public pages, which build
 * their own reply. guarded turns thrown ApiError, DomainError and other exceptions into JSON error
 * replies, and admit runs the same checks ahead of a handler to decide password hashing. The
 * helpers for body limits, password pools and metrics rows use the same router match.
 */
#include "http/api_pipeline.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "domain/domain_error.h"
#include "http/request_context.h"
#include "util/crypto.h"
#include "util/json_io.h"
#include "util/log.h"
#include "util/text.h"

namespace murmelo::http {
namespace {

// Replies carrying API data are never cached and are not content-sniffed.
void addJsonHeaders(ApiResponse& response) {
  response.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  response.headers.emplace_back("Cache-Control", "no-store");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
}

std::string_view bearerToken(std::string_view header) {
  // Accepts the prefix case-insensitively and trims spaces: "bearer  abc " gives "abc". Any other
  // header gives an empty view.
  if (header.size() < 7 || !text::equalsIgnoreAsciiCase(header.substr(0, 7), "bearer ")) return {};
  header.remove_prefix(7);
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  return header;
}

}  // namespace

// Any kind not listed falls through to 500.
int statusFor(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Invalid: return 400;
    case ErrorKind::Unauthorized: return 401;
    case ErrorKind::Forbidden: return 403;
    case ErrorKind::NotFound: return 404;
    case ErrorKind::Conflict: return 409;
    case ErrorKind::TooLarge: return 413;
    case ErrorKind::RateLimited: return 429;
    case ErrorKind::Unavailable: return 503;
  }
  return 500;
}

std::size_t ApiPipeline::bodyLimitFor(std::string_view method, std::string_view path) const {
  const RouteMatch match = router_.match(method, path);
  // Unmatched requests get kDefaultBodyLimit.
  return match.route ? match.route->options.bodyLimit : kDefaultBodyLimit;
}

PasswordPool ApiPipeline::passwordPoolFor(std::string_view method, std::string_view path) const {
  const RouteMatch match = router_.match(method, path);
  if (!match.route) return PasswordPool::Never;
  // Always when the route hashes on every call, Decide when the route has a predicate that decides
  // per request, Never otherwise.
  if (match.route->options.hashesPasswords) return PasswordPool::Always;
  return match.route->options.hashesWhen ? PasswordPool::Decide : PasswordPool::Never;
}

Admission ApiPipeline::admit(const ApiRequest& request) const {
  Admission admission;
  // Runs authorized() outside the handler, so a bad key or session is refused before any hashing
  // is scheduled.
  ApiResponse refused = guarded(request, [&] {
    RouteMatch match = router_.match(request.method, request.path);
    RequestContext context = authorized(request, match);
    // The predicate runs after authorization, so it can look at the caller in the context.
    admission.hashes = match.route->options.hashesWhen(context);
    ApiResponse admitted;
    // Status 0 marks that the request got through; any error reply from guarded carries a real
    // status, which becomes the refusal.
    admitted.status = 0;  // no reply: the handler runs
    return admitted;
  });
  if (refused.status != 0) admission.refusal = std::move(refused);
  return admission;
}

ApiResponse ApiPipeline::errorResponse(const ApiRequest& request, int status, std::string_view detail) const {
  ApiResponse response;
  response.status = status;
  // Every error body has the shape {"detail": text}.
  response.body = jsonio::dump(nlohmann::json{{"detail", detail}});
  addJsonHeaders(response);
  cors_.decorate(request, response);
  return response;
}

std::size_t ApiPipeline::metricsRow(std::string_view method, std::string_view path) const {
  const auto& routes = router_.routes();
  const RouteMatch match = router_.match(method, path);
  // A matched route's row is its index in routes(). With 10 routes, matches use rows 0 to 9, an
  // OPTIONS request on a known path uses row 10 (preflight) and everything else uses row 11
  // (unmatched), in the same order as metricsRows.
  if (match.route) return static_cast<std::size_t>(match.route - routes.data());
  return method == "OPTIONS" && match.pathExists ? routes.size() : routes.size() + 1;
}

std::vector<metrics::RequestTable::RouteLabel> ApiPipeline::metricsRows() const {
  std::vector<metrics::RequestTable::RouteLabel> rows;
  for (const Route& route : router_.routes()) rows.push_back({route.method, route.pattern});
  rows.push_back({"OPTIONS", "preflight"});
  rows.push_back({"", "unmatched"});
  return rows;
}

ApiResponse ApiPipeline::handle(const ApiRequest& request) const {
  // Preflights skip the server key, guarded and routing, and are answered entirely by the CORS
  // handler.
  if (request.method == "OPTIONS") return cors_.preflight(request);
  return guarded(request, [&] { return dispatch(request); });
}

template <typename Step>
ApiResponse ApiPipeline::guarded(const ApiRequest& request, Step step) const {
  try {
    return step();
  } catch (const ApiError& e) {
    ApiResponse response = errorResponse(request, e.status, e.detail);
    if (e.retryAfter > 0) response.headers.emplace_back("Retry-After", std::to_string(e.retryAfter));
    return response;
  } catch (const DomainError& e) {
    ApiResponse response = errorResponse(request, statusFor(e.kind), e.detail);
    if (e.retryAfter > 0) response.headers.emplace_back("Retry-After", std::to_string(e.retryAfter));
    return response;
  } catch (const std::exception& e) {
    log::error("request_failed", {{"method", request.method}, {"path", request.path}, {"detail", e.what()}});
    return errorResponse(request, 500, "Внутренняя ошибка сервера");
  }
}

ApiResponse ApiPipeline::dispatchPage(const ApiRequest& request) const {
  RouteMatch match = router_.match(request.method, request.path);
  // Only routes marked publicPage are served here; neither the server key nor a session is
  // checked.
  if (!match.route || !match.route->options.publicPage) {
    if (match.pathExists) throw ApiError(405, "Метод не поддерживается");
    throw ApiError(404, "Не найдено");
  }
  RequestContext context(request, std::move(match.params));
  // The handler's JSON return is ignored, and the reply comes from pageReply. A missing reply
  // throws logic_error, which guarded turns into a 500.
  static_cast<void>(match.route->handler(context));
  if (!context.pageReply()) throw std::logic_error("public page route gave no reply");
  PageReply& page = *context.pageReply();
  ApiResponse response;
  response.status = page.status;
  response.body = std::move(page.body);
  response.headers = std::move(page.headers);
  response.headers.emplace_back("Content-Type", page.contentType);
  // Pages are never cached unless the route says otherwise (stored pictures never change).
  const bool cacheable = std::any_of(response.headers.begin(), response.headers.end(),
                                     [](const auto& header) { return header.first == "Cache-Control"; });
  // Adds no-store only when the route has not set its own Cache-Control.
  if (!cacheable) response.headers.emplace_back("Cache-Control", "no-store");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return response;
}

RequestContext ApiPipeline::authorized(const ApiRequest& request, RouteMatch& match) const {
  // The key filters strangers before anything else runs; it authorises nothing by itself.
  if (!crypto::constantTimeEquals(request.serverKey, settings_.serverKey)) {
    throw ApiError(403, "Неверный ключ сервера");
  }
  // Public page routes are not served under /api/; a path known under another method gets 405,
  // anything else 404.
  if (!match.route || match.route->options.publicPage) {
    if (match.pathExists) throw ApiError(405, "Метод не поддерживается");
    throw ApiError(404, "Не найдено");
  }
  const RouteOptions& options = match.route->options;
  RequestContext context(request, std::move(match.params));
  if (options.requiresSession) {
    auto caller = sessions_.authenticate(bearerToken(request.authorization));
    if (!caller) throw ApiError(401, "Сессия истекла. Войди в аккаунт снова.");
    // A user holding a temporary password may reach only the routes that allow it.
    if (caller->user.mustChangePassword && !options.allowedWhilePasswordLocked) {
      throw ApiError(403, "Сначала замени временный пароль");
    }
    context.setCaller(std::move(*caller));
  }
  return context;
}

ApiResponse ApiPipeline::dispatch(const ApiRequest& request) const {
  if (!text::startsWith(request.path, "/api/")) return dispatchPage(request);
  RouteMatch match = router_.match(request.method, request.path);
  RequestContext context = authorized(request, match);
  nlohmann::json result = match.route->handler(context);
  // Sessionless routes are recorded with user id 0.
  const int64_t userId = match.route->options.requiresSession ? context.user().id : 0;
  if (context.laterReply()) {
    ApiResponse response;
    // For deferred replies, the request is captured by value, because the later send can run after
    // this call has returned.
    response.later = [this, request, userId, start = std::move(context.laterReply())](auto send) {
      start([this, request, userId, send = std::move(send)](nlohmann::json later) {
        send(jsonReply(request, later, userId));
      });
    };
    return response;
  }
  return jsonReply(request, result, userId);
}

ApiResponse ApiPipeline::jsonReply(const ApiRequest& request, nlohmann::json result, int64_t userId) const {
  ApiResponse response;
  response.status = 200;
  response.userId = userId;
  // A handler returning null is sent as {} rather than null.
  if (result.is_null()) result = nlohmann::json::object();
  response.body = jsonio::dump(result);
  addJsonHeaders(response);
  cors_.decorate(request, response);
  return response;
}

}  // namespace murmelo::http
