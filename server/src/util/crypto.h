// Randomness, hashing and password storage. Everything secret comes from libsodium's CSPRNG.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace murmelo::crypto {

// Must be called once before any other function here; false when libsodium cannot start.
bool initialise();

std::string randomBytes(std::size_t count);
std::string toHex(std::string_view bytes);
std::string sha256Hex(std::string_view data);
// HMAC-SHA-256 of data under key, as lowercase hex.
std::string hmacSha256Hex(std::string_view key, std::string_view data);
// HMAC-SHA-1 of data under key, in standard base64 with padding (the TURN REST credential form).
std::string hmacSha1Base64(std::string_view key, std::string_view data);

// Compares two secrets without leaking where they differ (or their lengths) through timing.
bool constantTimeEquals(std::string_view a, std::string_view b);

// 256-bit session token, base64url without padding (43 characters).
std::string newSessionToken();
bool looksLikeSessionToken(std::string_view token);
// Opaque realtime connection id: 16 random bytes as hex.
std::string newConnectionId();
// Six digits in 100000..999999, so no code ever starts with zero.
std::string newFriendCode();
// Temporary password for administrator resets: 14 characters without look-alikes.
std::string newTemporaryPassword();
// Server access key: 48 lowercase hex characters.
std::string newServerKey();
bool isValidServerKey(std::string_view key);

// Argon2id cost. The defaults are libsodium's interactive limits (64 MiB); tools may lower them.
struct PasswordCost {
  unsigned long long opsLimit;
  std::size_t memLimit;
  static PasswordCost interactive();
  static PasswordCost minimal();
};

std::optional<std::string> hashPassword(std::string_view password, const PasswordCost& cost);
bool verifyPassword(std::string_view storedHash, std::string_view password);

}  // namespace murmelo::crypto
