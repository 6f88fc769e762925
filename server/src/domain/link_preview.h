// The pure parts of the video title lookup: which ids are accepted, the one configured endpoint, the
// address built from it, the redirects followed and the title read from the reply. Together they keep
// the lookup from ever becoming a fetch of an address a client chose.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murmelo::link_preview {

// Exactly 11 characters of A-Z, a-z, 0-9, '_' and '-'.
[[nodiscard]] bool validVideoId(std::string_view id);

// The configured endpoint: an https address (or http on a loopback host, for local stubs) whose path or
// query holds "{id}" exactly once; no user name, password or fragment.
struct Endpoint {
  bool tls = true;
  std::string host;  // as written, without brackets for IPv6
  uint16_t port = 443;
  std::string target;  // path and query, with "{id}" in it
};

// nullopt with `error` set for an address that cannot be used.
[[nodiscard]] std::optional<Endpoint> parseEndpoint(std::string_view url, std::string& error);

// The request target for a checked id: "{id}" replaced by the id, percent-encoded.
[[nodiscard]] std::string targetFor(const Endpoint& endpoint, std::string_view videoId);

// Where a redirect may go: a Location on the endpoint's own scheme, host and port (absolute or a path),
// as a request target; nullopt for anywhere else.
[[nodiscard]] std::optional<std::string> sameOriginTarget(const Endpoint& endpoint, std::string_view location);

// The title of a JSON reply {"title": "..."}: control characters removed, trimmed, at most 200
// characters; nullopt for anything else or an empty title.
[[nodiscard]] std::optional<std::string> titleFromReply(std::string_view body);

}  // namespace murmelo::link_preview
