/*
 * Covers several checks: Unicode-aware trimming and counting, the registration and profile rules
 * with their exact Russian messages, the image data URL filter, and the JSON nesting cap. Each
 * test feeds boundary and malformed inputs and expects a refusal as a present optional message, or
 * as a missing value for parsers.
 */
#include <gtest/gtest.h>

#include <string>

#include "domain/image_data.h"
#include "domain/validation.h"
#include "util/json_io.h"
#include "util/text.h"

using namespace murmelo;

// `trim` strips the no-break space and the ideographic space as well as ASCII whitespace.
TEST(Text, TrimAndCountFollowThePage) {
  EXPECT_EQ(text::trim("\u00A0 \tАня\u3000\n"), "Аня");
  EXPECT_EQ(text::trim("   "), "");
  // 32 Cyrillic letters are 64 bytes but 32 code points: within the nickname limit.
  const std::string cyrillic32(32, 'x');
  std::string nick;
  for (int i = 0; i < 32; ++i) nick += "ж";
  EXPECT_EQ(text::codePointCount(nick), 32u);
  EXPECT_EQ(validation::checkNickname(nick, "anna"), std::nullopt);
  // A 33rd code point is refused, so the limit sits at exactly 32.
  EXPECT_TRUE(validation::checkNickname(nick + "ж", "anna").has_value());
  // The explicit length 9 keeps the embedded NUL. With `true`, newline and tab survive while NUL
  // and ESC are dropped; with `false`, newline is dropped too.
  EXPECT_EQ(text::stripControl(std::string("a\0b\x1b\nc\td", 9), true), "ab\nc\td");
  EXPECT_EQ(text::stripControl("a\nb", false), "ab");
}

TEST(Text, Utf8Validation) {
  EXPECT_TRUE(text::isValidUtf8("привет 👋"));
  EXPECT_FALSE(text::isValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(text::isValidUtf8("abc\xE2\x82"));   // truncated
  // The JSON parser refuses a string holding a byte that is invalid in UTF-8.
  EXPECT_FALSE(jsonio::parse("{\"a\":\"\xFF\"}").has_value());
}

TEST(Validation, RegistrationRulesMatchTheClient) {
  struct Case {
    const char* login;
    const char* nickname;
    const char* password;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"anna", "Аня", "password1", nullptr},
      {"a.b-c_9", "Bob", "12345678", nullptr},
      {"an", "Аня", "password1", "Логин: 3–32 символа, только латиница, цифры, точка, дефис и _"},
      {"анна", "Аня", "password1", "Логин: 3–32 символа, только латиница, цифры, точка, дефис и _"},
      {"anna!", "Аня", "password1", "Логин: 3–32 символа, только латиница, цифры, точка, дефис и _"},
      {"anna", "А", "password1", "Никнейм должен содержать минимум 2 символа"},
      {"Anna", "aNNA", "password1", "Логин и никнейм должны отличаться"},
      {"anna", "Аня", "1234567", "Пароль должен содержать минимум 8 символов"},
  };
  // The checks run login, nickname, password, and the first refusal wins, so each case breaks only
  // one rule.
  for (const Case& c : cases) {
    std::optional<std::string> refusal = validation::checkLogin(c.login);
    // "Anna" and "aNNA" are refused as equal, so the nickname-versus-login comparison ignores
    // case.
    if (!refusal) refusal = validation::checkNickname(c.nickname, c.login);
    if (!refusal) refusal = validation::checkPassword(c.password);
    if (c.refusal) {
      // `value_or` makes an unexpected acceptance show up as "<accepted>" in the failure message.
      EXPECT_EQ(refusal.value_or("<accepted>"), c.refusal) << c.login << " / " << c.nickname;
    } else {
      EXPECT_EQ(refusal, std::nullopt) << c.login << " / " << c.nickname;
    }
  }
  // 128 characters pass and 129 fail, so 128 is the maximum password length.
  EXPECT_TRUE(validation::checkPassword(std::string(129, 'x')).has_value());
  EXPECT_FALSE(validation::checkPassword(std::string(128, 'x')).has_value());
}

TEST(Validation, FriendCodesAndActivities) {
  // A friend code is exactly six decimal digits, and a leading zero is allowed.
  EXPECT_TRUE(validation::isFriendCode("012345"));
  EXPECT_FALSE(validation::isFriendCode("12345"));
  EXPECT_FALSE(validation::isFriendCode("12345a"));
  EXPECT_FALSE(validation::isFriendCode("1234567"));
  // An empty type is allowed, and matching is case-sensitive: "Playing" is refused.
  for (const char* ok : {"", "playing", "listening", "watching", "custom"}) {
    EXPECT_EQ(validation::checkActivityType(ok), std::nullopt) << ok;
  }
  EXPECT_TRUE(validation::checkActivityType("Playing").has_value());
  EXPECT_TRUE(validation::checkActivityType("sleeping").has_value());
}

TEST(ImageData, OnlyWholeJpegPngWebpOfBoundedSize) {
  // Two-by-two (PNG one-by-one) pictures as the format's own tools write them.
  const std::string jpeg =
      "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/"
      "2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQ"
      "CgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/"
      "wAARCAACAAIDAREA"
      "AhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAVAQEBAAAAAAAAAAAAAAAAAAAHCf/"
      "EABQRAQAAAAAAAAAAAAAAAAAA"
      "AAD/2gAMAwEAAhEDEQA/ADoDFU3/2Q==";
  const std::string png =
      "data:image/"
      "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  const std::string webp =
      "data:image/webp;base64,UklGRjwAAABXRUJQVlA4IDAAAADQAQCdASoCAAIAAgA0JaACdLoB+AADsAD+8MQL/yC5YXXI1/8gP+QH/ID/"
      "+PIAAAA=";
  for (const auto& image : {jpeg, png, webp}) {
    // The arguments after the string are the length cap and the side cap. A length cap of 100 is
    // below each sample's length, and a side cap of 0 is below any picture's width or height.
    EXPECT_TRUE(image_data::acceptableImage(image, 1000, 64).has_value()) << image.substr(0, 30);
    EXPECT_FALSE(image_data::acceptableImage(image, 100, 64).has_value()) << "over the length cap";
    EXPECT_FALSE(image_data::acceptableImage(image, 1000, 0).has_value()) << "over the side cap";
  }
  // The signature alone, a truncated stream, a type that does not match the bytes, other types.
  EXPECT_FALSE(image_data::acceptableImage("data:image/jpeg;base64,/9j/4AAQ", 1000, 64).has_value());
  EXPECT_FALSE(image_data::acceptableImage("data:image/png;base64,iVBORw0KGgoAAAAN", 1000, 64).has_value());
  EXPECT_FALSE(image_data::acceptableImage("data:image/webp;base64,UklGRiQAAABXRUJQVlA4", 1000, 64).has_value());
  // Cutting the last 40 characters leaves a JPEG stream without its end.
  EXPECT_FALSE(image_data::acceptableImage(jpeg.substr(0, jpeg.size() - 40), 1000, 64).has_value());
  // `substr(23)` removes the 23-character "data:image/jpeg;base64," prefix, so JPEG bytes arrive
  // labelled as PNG.
  EXPECT_FALSE(image_data::acceptableImage("data:image/png;base64," + jpeg.substr(23), 1000, 64).has_value());
  EXPECT_FALSE(image_data::acceptableImage("data:image/svg+xml;base64,PHN2Zz4=", 1000, 64).has_value());
  EXPECT_FALSE(image_data::acceptableImage("https://example.com/a.jpg", 1000, 64).has_value());
  // The '*' character is outside the base64 alphabet.
  EXPECT_FALSE(image_data::acceptableImage("data:image/jpeg;base64,/9j/4A*Q", 1000, 64).has_value());
}

TEST(JsonIo, NestingLimitRejectsDeepInput) {
  // Exactly `kMaxDepth` nested arrays are accepted, while 100000 levels are refused.
  EXPECT_TRUE(jsonio::parse(std::string(jsonio::kMaxDepth, '[') + std::string(jsonio::kMaxDepth, ']')).has_value());
  EXPECT_FALSE(jsonio::parse(std::string(100000, '[') + std::string(100000, ']')).has_value());
  // Brackets inside strings do not count.
  EXPECT_TRUE(jsonio::parse("{\"a\":\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}").has_value());
}
