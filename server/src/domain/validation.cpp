/*
 * Checks and cleans text that users enter for their accounts. Each check returns a message to show
 * the user when it fails and nullopt when the value is accepted. Lengths count code points, except
 * for the login: it allows only ASCII, so its bytes are its characters. The clean functions strip
 * control characters and trim; the nickname variant also strips bidirectional controls.
 */
#include "domain/validation.h"

#include "util/text.h"

namespace murmelo::validation {

std::optional<std::string> checkLogin(std::string_view login) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
  };
  // Only ASCII can pass, so bytes equal characters here; any byte of a multibyte character fails
  // the allowed check.
  bool ok = login.size() >= 3 && login.size() <= 32;
  // Once ok is false it stays false through the rest of the loop.
  for (char c : login) ok = ok && allowed(c);
  if (!ok) return "Логин: 3–32 символа, только латиница, цифры, точка, дефис и _";
  return std::nullopt;
}

std::optional<std::string> checkNickname(std::string_view nickname, std::string_view login) {
  const std::size_t length = text::codePointCount(nickname);
  // Total length is checked before visible length: a single character gets the first message, and
  // two invisible characters get the second.
  if (length < 2) return "Никнейм должен содержать минимум 2 символа";
  if (text::visibleCodePointCount(nickname) < 2) return "Никнейм должен содержать минимум 2 видимых символа";
  if (length > kNicknameMax) return "Никнейм должен быть не длиннее 32 символов";
  // Only ASCII case is ignored: the nickname "Alice" with the login "alice" is refused.
  if (text::asciiLower(nickname) == text::asciiLower(login)) return "Логин и никнейм должны отличаться";
  return std::nullopt;
}

std::optional<std::string> checkPassword(std::string_view password) {
  const std::size_t length = text::codePointCount(password);
  if (length < kPasswordMin) return "Пароль должен содержать минимум 8 символов";
  if (length > kPasswordMax) return "Пароль слишком длинный";
  return std::nullopt;
}

std::optional<std::string> checkAbout(std::string_view about) {
  if (text::codePointCount(about) > kAboutMax) return "Текст «О себе» должен быть не длиннее 240 символов";
  return std::nullopt;
}

std::optional<std::string> checkActivityType(std::string_view type) {
  // An empty type is accepted, alongside the four named ones.
  if (type.empty() || type == "playing" || type == "listening" || type == "watching" || type == "custom") {
    return std::nullopt;
  }
  return "Неизвестный тип активности";
}

std::optional<std::string> checkActivityText(std::string_view value) {
  if (text::codePointCount(value) > kActivityTextMax) return "Активность должна быть не длиннее 80 символов";
  // An empty text passes; a non-empty one made only of invisible characters does not.
  if (!value.empty() && text::visibleCodePointCount(value) == 0) return "Активность должна содержать видимые символы";
  return std::nullopt;
}

bool isFriendCode(std::string_view code) {
  // The code must be exactly six ASCII digits, and leading zeros count: "000123" passes, while
  // "12345" and "12a456" fail.
  if (code.size() != 6) return false;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The false flag is the only difference from cleanMultiline, which passes true.
std::string cleanLine(std::string_view raw) { return text::trim(text::stripControl(raw, false)); }

// Bidirectional controls are removed first, then the single-line cleaning runs on what is left.
std::string cleanNickname(std::string_view raw) { return cleanLine(text::stripBidiControls(raw)); }

std::string cleanMultiline(std::string_view raw) { return text::trim(text::stripControl(raw, true)); }

}  // namespace murmelo::validation
