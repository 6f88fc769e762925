// One-line diagnostics on standard error. Never pass secrets (passwords, tokens, keys, data addresses).
#pragma once
#include <string_view>

namespace murmelo::log {
void info(std::string_view message);
void error(std::string_view message);
}  // namespace murmelo::log
