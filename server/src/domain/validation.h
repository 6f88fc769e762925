// The account and profile rules of the client, repeated on the server. Each check returns the Russian
// refusal text, or nullopt when the value passes. Inputs are already trimmed where the client trims.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace murmelo::validation {

constexpr std::size_t kNicknameMax = 32;
constexpr std::size_t kPasswordMin = 8;
constexpr std::size_t kPasswordMax = 128;
constexpr std::size_t kAboutMax = 240;
constexpr std::size_t kActivityTextMax = 80;

[[nodiscard]] std::optional<std::string> checkLogin(std::string_view login);
[[nodiscard]] std::optional<std::string> checkNickname(std::string_view nickname, std::string_view login);
[[nodiscard]] std::optional<std::string> checkPassword(std::string_view password);
[[nodiscard]] std::optional<std::string> checkAbout(std::string_view about);
[[nodiscard]] std::optional<std::string> checkActivityType(std::string_view type);
[[nodiscard]] std::optional<std::string> checkActivityText(std::string_view text);
bool isFriendCode(std::string_view code);

// Trimmed, with control characters removed (line breaks kept only where asked).
std::string cleanLine(std::string_view raw);
std::string cleanMultiline(std::string_view raw);
// A line without the direction controls that could reorder what is shown after it.
std::string cleanNickname(std::string_view raw);

}  // namespace murmelo::validation
