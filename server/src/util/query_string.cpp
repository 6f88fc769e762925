/*
 * Finds one named parameter in a raw query string and decodes names and values form-style, with
 * '+' as a space and %XY escapes.
 */
#include "util/query_string.h"

#include <stdexcept>

#include "util/text.h"

namespace murmelo::query_string {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '+') {
      out += ' ';
    } else if (raw[i] == '%') {
      // Both hex digits must exist, so a "%4" at the very end fails this check and is rejected.
      const int high = i + 2 < raw.size() ? hexDigit(raw[i + 1]) : -1;
      const int low = i + 2 < raw.size() ? hexDigit(raw[i + 2]) : -1;
      if (high < 0 || low < 0) throw std::invalid_argument("escape");
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += raw[i];
    }
  }
  // UTF-8 is checked after decoding, because escapes can form any byte sequence; %D0%BF, for
  // example, forms the two bytes of one character.
  if (!text::isValidUtf8(out)) throw std::invalid_argument("utf-8");
  return out;
}

}  // namespace

std::optional<std::string> value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    // Every name before the match is decoded, so a malformed escape in an earlier name throws even
    // when the wanted pair is valid.
    if (decode(pair.substr(0, eq)) != name) continue;
    // A pair with no '=' counts as present, with an empty value.
    return eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace murmelo::query_string
