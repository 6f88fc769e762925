// Escaping text for HTML element content and quoted attribute values.
#pragma once
#include <string>
#include <string_view>

namespace murmelo::html {

[[nodiscard]] std::string escape(std::string_view text);

}  // namespace murmelo::html
