// JSON parsing with a nesting limit (deep input would otherwise exhaust the stack) and
// serialisation that never throws on malformed UTF-8.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace murmelo::jsonio {

using nlohmann::json;

constexpr int kMaxDepth = 16;

// nullopt when the text is not JSON, nests deeper than kMaxDepth or holds malformed UTF-8.
std::optional<json> parse(std::string_view text);
std::string dump(const json& value);

// An optional text member: nullopt when absent or null; throws std::invalid_argument when not text.
std::optional<std::string> optString(const json& object, const char* key);
// The member when it is present and of the type; nullopt otherwise (for required fields).
std::optional<std::string> stringMember(const json& object, const char* key);
std::optional<bool> boolMember(const json& object, const char* key);

}  // namespace murmelo::jsonio
