// Reading one parameter from a URL query string ("a=1&q=%D0%BF"): percent escapes and '+' decoded.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace murmelo::query_string {

// The first value of `name`; nullopt when absent. Throws std::invalid_argument for a malformed escape
// or a value that is not UTF-8.
std::optional<std::string> value(std::string_view query, std::string_view name);

}  // namespace murmelo::query_string
