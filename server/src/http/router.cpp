/*
 * Matches requests to registered routes segment by segment. splitPath turns a path into
 * percent-decoded segments, add stores each pattern split the same way, and match compares the
 * request against every route with the same segment count. Segments written {name} bind
 * parameters; among matches with the request's method, the route with the most literal segments
 * wins. match also reports when the path exists only under other methods, so the caller can answer
 * 405.
 */
#include "http/router.h"

namespace murmelo::http {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs a name between the braces, so "{}" is treated as a literal.
bool isParameter(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

std::optional<std::vector<std::string>> splitPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string> segments;
  std::size_t pos = 1;
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    std::string_view raw = path.substr(pos, end - pos);
    std::string decoded;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%') {
        // An escape needs two characters after '%': "%4" at a segment's end is refused.
        if (i + 2 >= raw.size()) return std::nullopt;
        const int hi = hexValue(raw[i + 1]);
        const int lo = hexValue(raw[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Decoding runs after splitting, so "%2F" yields a '/' inside one segment, not a
        // separator.
        decoded.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
      } else {
        decoded.push_back(raw[i]);
      }
    }
    // A trailing slash gives one empty last segment; tolerate it, but not "//" inside.
    if (decoded.empty() && end != path.size()) return std::nullopt;
    if (!decoded.empty()) segments.push_back(std::move(decoded));
    pos = end + 1;
  }
  return segments;
}

void Router::add(std::string method, std::string_view pattern, RouteOptions options, Handler handler) {
  auto segments = splitPath(pattern);
  routes_.push_back(Route{std::move(method), segments.value_or(std::vector<std::string>{}), options, std::move(handler),
                          std::string(pattern)});
}

RouteMatch Router::match(std::string_view method, std::string_view path) const {
  RouteMatch result;
  const auto segments = splitPath(path);
  if (!segments) return result;
  // Starts at -1 so that a route made only of parameters, with zero literals, can still win.
  int bestLiterals = -1;
  for (const Route& route : routes_) {
    if (route.segments.size() != segments->size()) continue;
    PathParams params;
    int literals = 0;
    bool matches = true;
    for (std::size_t i = 0; i < segments->size() && matches; ++i) {
      const std::string& want = route.segments[i];
      if (isParameter(want)) {
        params.emplace_back(want.substr(1, want.size() - 2), (*segments)[i]);
      } else {
        matches = want == (*segments)[i];
        ++literals;
      }
    }
    if (!matches) continue;
    // Set before the method check, so a path that exists only under other methods gives pathExists
    // with no route.
    result.pathExists = true;
    // Literal segments win over parameters (/api/friends/request before /api/friends/{id}).
    if (route.method != method || literals <= bestLiterals) continue;
    bestLiterals = literals;
    result.route = &route;
    result.params = std::move(params);
  }
  return result;
}

}  // namespace murmelo::http
