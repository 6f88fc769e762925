/*
 * Validates a configured link-preview endpoint and works with its URL template. The template must
 * hold {id} once, use https or loopback http, carry no credentials or fragment, and be plain
 * ASCII. The same splitUrl parser serves parseEndpoint, for the configured address, and
 * sameOriginTarget, which accepts a redirect only when it stays on the endpoint's scheme, host and
 * port. targetFor fills a video id into the template. titleFromReply pulls a cleaned,
 * length-capped title out of a JSON reply.
 */
#include "domain/link_preview.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "util/text.h"

namespace murmelo::link_preview {
namespace {

// Counted in code points by cutToCodePoints, not in bytes.
constexpr std::size_t kTitleMax = 200;

// The 64 characters allowed in a video id; validVideoId also requires exactly 11 of them.
bool isIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The 127. check is textual, on the already lower-cased host.
bool isLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "::1" || text::startsWith(host, "127.");
}

// Host names and addresses: letters, digits, '.', '-' and, for IPv6, ':'.
bool isPlainHost(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    // Upper-case letters are absent because splitUrl lower-cases the host before this check.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// Counts every byte that is not a UTF-8 continuation byte and cuts just before the start byte
// numbered max + 1. For example, "abc" with max 2 returns "ab", and a multi-byte character is
// never split.
std::string cutToCodePoints(std::string_view s, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && count++ == max) return std::string(s.substr(0, i));
  }
  return std::string(s);
}

struct Origin {
  bool tls = true;
  std::string host;
  uint16_t port = 0;
  std::string target;
};

// scheme://host[:port]/rest, lower-cased scheme and host; nullopt when it is not of that form.
std::optional<Origin> splitUrl(std::string_view url, std::string& error) {
  Origin out;
  const std::size_t schemeEnd = url.find("://");
  const std::string lowered = text::asciiLower(url.substr(0, schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3));
  if (lowered == "https://") {
    out.port = 443;
  } else if (lowered == "http://") {
    out.tls = false;
    out.port = 80;
  } else {
    error = "the address must start with https:// (or http:// for a loopback host)";
    return std::nullopt;
  }
  std::string_view rest = url.substr(lowered.size());
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // An address with no path gets the target "/".
  out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (authority.find('@') != std::string_view::npos) {
    error = "the address must not carry a user name or password";
    return std::nullopt;
  }
  std::string_view portText;
  bool hasPort = false;
  // A bracketed IPv6 host is taken from inside the brackets. After the closing bracket only
  // nothing or ":port" may follow.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "unclosed IPv6 bracket";
      return std::nullopt;
    }
    out.host = text::asciiLower(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      error = "malformed host";
      return std::nullopt;
    }
    hasPort = !after.empty();
    if (hasPort) portText = after.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    out.host = text::asciiLower(authority.substr(0, colon));
    hasPort = colon != std::string_view::npos;
    if (hasPort) portText = authority.substr(colon + 1);
  }
  if (!isPlainHost(out.host)) {
    error = "malformed host";
    return std::nullopt;
  }
  if (hasPort) {
    unsigned port = 0;
    // The whole port text must parse and lie in 1 to 65535. "8080x", "0" and "70000" are all
    // refused.
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535) {
      error = "malformed port";
      return std::nullopt;
    }
    out.port = static_cast<uint16_t>(port);
  }
  return out;
}

}  // namespace

bool validVideoId(std::string_view id) {
  if (id.size() != 11) return false;
  for (char c : id) {
    if (!isIdChar(c)) return false;
  }
  return true;
}

std::optional<Endpoint> parseEndpoint(std::string_view url, std::string& error) {
  for (char c : url) {
    // Only printable ASCII reaches the parser, so later checks never see spaces, control bytes or
    // non-ASCII bytes.
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      error = "the address must be plain ASCII without spaces";
      return std::nullopt;
    }
  }
  auto origin = splitUrl(url, error);
  if (!origin) return std::nullopt;
  if (!origin->tls && !isLoopbackHost(origin->host)) {
    error = "plain http is allowed only for a loopback host";
    return std::nullopt;
  }
  if (origin->target.find('#') != std::string::npos) {
    error = "the address must not have a fragment";
    return std::nullopt;
  }
  const std::size_t first = origin->target.find("{id}");
  // The template must contain exactly one {id}, which is what lets targetFor replace the first
  // occurrence without another search.
  if (first == std::string::npos || origin->target.find("{id}", first + 1) != std::string::npos) {
    error = "the address must hold {id} exactly once";
    return std::nullopt;
  }
  return Endpoint{.tls = origin->tls, .host = origin->host, .port = origin->port, .target = origin->target};
}

std::string targetFor(const Endpoint& endpoint, std::string_view videoId) {
  // The id is checked before it gets here; encoding anyway keeps the target's form whatever reaches it.
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : videoId) {
    if (isIdChar(c) || c == '.' || c == '~') {
      encoded += c;
    } else {
      // Percent-encodes any other byte as two upper-case hex digits: a space becomes %20.
      encoded += '%';
      encoded += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      encoded += kHex[static_cast<unsigned char>(c) & 0xF];
    }
  }
  std::string target = endpoint.target;
  // The find always succeeds because parseEndpoint demanded exactly one {id}. The length 4 is the
  // size of "{id}".
  target.replace(target.find("{id}"), 4, encoded);
  return target;
}

std::optional<std::string> sameOriginTarget(const Endpoint& endpoint, std::string_view location) {
  for (char c : location) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return std::nullopt;
  }
  // A path on the same origin; "//host/..." names another host.
  if (text::startsWith(location, "/") && !text::startsWith(location, "//")) return std::string(location);
  std::string ignored;
  const auto origin = splitUrl(location, ignored);
  if (!origin || origin->tls != endpoint.tls || origin->host != endpoint.host || origin->port != endpoint.port) {
    return std::nullopt;
  }
  return origin->target;
}

std::optional<std::string> titleFromReply(std::string_view body) {
  // Parsing without exceptions turns malformed JSON into a discarded value, which is not an object
  // and so gives nullopt.
  const auto reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  const auto it = reply.find("title");
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  std::string title = text::trim(text::stripControl(it->get<std::string>(), false));
  // A title that is empty after control stripping and trimming counts as no title.
  if (title.empty()) return std::nullopt;
  return cutToCodePoints(title, kTitleMax);
}

}  // namespace murmelo::link_preview
