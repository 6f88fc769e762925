/*
 * Wraps nlohmann::json parsing behind a cheap pre-scan that rejects invalid UTF-8 and deep nesting
 * before the recursive parser runs. The member readers differ only in how they treat a member of
 * the wrong type.
 */
#include "util/json_io.h"

#include <stdexcept>

#include "util/text.h"

namespace murmelo::jsonio {
namespace {

// Brackets inside strings are skipped by tracking whether the scan is inside a string and whether
// the previous character was a backslash; the 17th open bracket returns false.
bool nestingWithinLimit(std::string_view text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) return false;
    } else if (c == '}' || c == ']')
      --depth;
  }
  return true;
}

}  // namespace

std::optional<json> parse(std::string_view text) {
  if (!text::isValidUtf8(text) || !nestingWithinLimit(text)) return std::nullopt;
  // With exceptions disabled, bad syntax yields a discarded value instead of a throw.
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The replace handler writes U+FFFD for invalid UTF-8 instead of throwing during serialisation.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::optional<std::string> optString(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // Absent and null both read as unset, while any other non-string type is a caller error reported
  // with the key as its message.
  if (!it->is_string()) throw std::invalid_argument(key);
  return it->get<std::string>();
}

std::optional<std::string> stringMember(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> boolMember(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace murmelo::jsonio
