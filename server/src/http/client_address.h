// The client address that rate limits count. Behind a reverse proxy every connection comes from the proxy,
// so for a configured trusted proxy the address is taken from X-Forwarded-For: the right-most entry that is
// not itself a trusted proxy (entries further left are whatever the client chose to send).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace murmelo::http {

[[nodiscard]] bool isTrustedProxy(std::string_view peer, const std::vector<std::string>& trustedProxies);
[[nodiscard]] std::string clientAddress(std::string_view peer, std::string_view forwardedFor,
                                        const std::vector<std::string>& trustedProxies);

}  // namespace murmelo::http
