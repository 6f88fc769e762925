/*
 * Picks the address that rate limits count: the peer itself, or, when the peer is a trusted proxy,
 * an entry taken from X-Forwarded-For.
 */
#include "http/client_address.h"

#include <algorithm>

#include "util/text.h"

namespace murmelo::http {

bool isTrustedProxy(std::string_view peer, const std::vector<std::string>& trustedProxies) {
  return std::find(trustedProxies.begin(), trustedProxies.end(), peer) != trustedProxies.end();
}

std::string clientAddress(std::string_view peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
  if (!isTrustedProxy(peer, trustedProxies)) return std::string(peer);
  std::string_view rest = forwardedFor;
  while (!rest.empty()) {
    const auto comma = rest.rfind(',');
    const std::string entry = text::trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    if (entry.empty() || entry.size() > 64) break;  // malformed: stop trusting the header here
    if (!isTrustedProxy(entry, trustedProxies)) return entry;
  }
  // Reached when every entry is trusted, the header is empty or a malformed entry stopped the
  // walk.
  return std::string(peer);
}

}  // namespace murmelo::http
