// What a route handler sees of one request: path parameters, the parsed body and the signed-in caller.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "domain/auth_context.h"
#include "http/api_types.h"
#include "http/page_reply.h"
#include "http/router.h"

namespace murmelo::http {

class RequestContext {
 public:
  RequestContext(const ApiRequest& request, PathParams params) : request_(request), params_(std::move(params)) {}

  const ApiRequest& request() const { return request_; }
  // The body as a JSON object; an empty body reads as {}. Invalid JSON → 400.
  const nlohmann::json& body();
  // A positive decimal id from the path; anything else answers 404 (there is no such resource).
  int64_t idParam(std::string_view name) const;
  // A text path parameter, already percent-decoded; 404 when absent.
  const std::string& textParam(std::string_view name) const;

  // A non-JSON reply; when set, the handler's JSON result is ignored.
  void reply(PageReply page) { page_ = std::move(page); }
  std::optional<PageReply>& pageReply() { return page_; }

  // A JSON reply that comes later: `start` runs once the handler returned, off the worker, and hands the
  // result to the function it gets. Checks that may refuse belong in the handler itself.
  using LaterJson = std::function<void(std::function<void(nlohmann::json)>)>;
  void replyLater(LaterJson start) { later_ = std::move(start); }
  LaterJson& laterReply() { return later_; }

  void setCaller(AuthContext caller) { caller_ = std::move(caller); }
  const AuthContext& caller() const;
  const UserRow& user() const { return caller().user; }

 private:
  const ApiRequest& request_;
  PathParams params_;
  std::optional<nlohmann::json> body_;
  std::optional<AuthContext> caller_;
  std::optional<PageReply> page_;
  LaterJson later_;
};

}  // namespace murmelo::http
