/*
 * Issues and checks tokens shaped "<issued seconds>.<hex HMAC-SHA256>". issue signs the scope and
 * time under a random per-process secret, and check reparses the time, bounds its age, then
 * recomputes and compares the MAC.
 */
#include "http/form_token.h"

#include <charconv>

#include "util/crypto.h"

namespace murmelo::http {
namespace {

constexpr int64_t kTokenLifetimeSeconds = 6 * 3600;
constexpr int64_t kClockSkewSeconds = 60;

}  // namespace

FormTokens::FormTokens() : secret_(crypto::randomBytes(32)) {}

std::string FormTokens::mac(std::string_view scope, std::string_view issuedAt) const {
  // The newline separates the two parts, so scope "a" at 123 and scope "a1" at 23 sign different
  // data.
  std::string data(scope);
  data += '\n';
  data += issuedAt;
  return crypto::hmacSha256Hex(secret_, data);
}

std::string FormTokens::issue(std::string_view scope, int64_t nowSeconds) const {
  const std::string issuedAt = std::to_string(nowSeconds);
  return issuedAt + "." + mac(scope, issuedAt);
}

bool FormTokens::check(std::string_view scope, std::string_view token, int64_t nowSeconds) const {
  const auto dot = token.find('.');
  // An empty time is refused, and more than 19 characters cannot be a positive int64_t.
  if (dot == std::string_view::npos || dot == 0 || dot > 19) return false;
  const std::string_view issuedAt = token.substr(0, dot);
  int64_t issued = 0;
  const auto [end, error] = std::from_chars(issuedAt.data(), issuedAt.data() + issuedAt.size(), issued);
  if (error != std::errc() || end != issuedAt.data() + issuedAt.size()) return false;
  // Allows 60 seconds of clock skew ahead and 6 hours of age; at now 100000, issued 78400 (21600
  // earlier) passes, 78399 fails.
  if (issued > nowSeconds + kClockSkewSeconds || nowSeconds - issued > kTokenLifetimeSeconds) return false;
  return crypto::constantTimeEquals(mac(scope, issuedAt), token.substr(dot + 1));
}

}  // namespace murmelo::http
