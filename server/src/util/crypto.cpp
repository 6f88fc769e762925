/*
 * Thin wrappers over libsodium and OpenSSL that produce the server's random identifiers, digests,
 * MACs and Argon2id password hashes, each returned as a printable string. Binary output is turned
 * into text by toHex or libsodium's base64, and every random value comes from randombytes_buf or
 * randombytes_uniform. initialise must succeed before any other call, because libsodium needs
 * sodium_init first.
 */
#include "util/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <cstring>

namespace murmelo::crypto {

// sodium_init returns 0 on success, 1 when already initialised and -1 on failure, so only a
// negative result counts as failure.
bool initialise() { return sodium_init() >= 0; }

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  randombytes_buf(out.data(), out.size());
  return out;
}

std::string toHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // The high nibble is written first, so the byte 0xa7 becomes "a7"; the output is always twice
    // the input length.
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return toHex(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

std::string hmacSha1Base64(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &macLength);
  // The encoded length counts a terminating NUL, and the resize below trims to the characters
  // actually written, so a 20-byte SHA-1 MAC ends as 28 base64 characters.
  std::string encoded(sodium_base64_ENCODED_LEN(macLength, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), mac, macLength, sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(std::strlen(encoded.c_str()));
  return encoded;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Hashing first gives equal-length inputs, so the length of the secret does not leak either.
  unsigned char da[crypto_generichash_BYTES];
  unsigned char db[crypto_generichash_BYTES];
  crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.data()), a.size(), nullptr, 0);
  crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.data()), b.size(), nullptr, 0);
  // sodium_memcmp takes the same time wherever the two digests differ.
  return sodium_memcmp(da, db, sizeof da) == 0;
}

std::string newSessionToken() {
  const std::string raw = randomBytes(32);
  char encoded[64];
  // 32 bytes encode to 43 URL-safe characters plus a NUL, well within the 64-byte buffer; the
  // returned string stops at that NUL.
  sodium_bin2base64(encoded, sizeof encoded, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return encoded;
}

bool looksLikeSessionToken(std::string_view token) {
  // This checks only the shape that newSessionToken produces, exactly 43 characters of the
  // URL-safe alphabet; it says nothing about whether such a session exists.
  if (token.size() != 43) return false;
  for (char c : token) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string newConnectionId() { return toHex(randomBytes(16)); }

// randombytes_uniform(900000) gives 0..899999 without modulo bias, so the offset spreads evenly
// over the six-digit range.
std::string newFriendCode() { return std::to_string(100000 + randombytes_uniform(900000)); }

std::string newTemporaryPassword() {
  static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
  // Subtracting one excludes the array's terminating NUL, so only real alphabet characters can be
  // drawn.
  const uint32_t size = sizeof alphabet - 1;
  std::string out;
  for (int i = 0; i < 14; ++i) out.push_back(alphabet[randombytes_uniform(size)]);
  return out;
}

std::string newServerKey() { return toHex(randomBytes(24)); }

bool isValidServerKey(std::string_view key) {
  // This mirrors newServerKey, where 24 random bytes as lowercase hex give exactly 48 characters,
  // so uppercase hex is rejected.
  if (key.size() != 48) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

PasswordCost PasswordCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::optional<std::string> hashPassword(std::string_view password, const PasswordCost& cost) {
  char out[crypto_pwhash_STRBYTES];
  // The _str form writes a NUL-terminated string that carries the algorithm, the limits and the
  // salt, which verifyPassword later reads back.
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;  // out of memory
  }
  return std::string(out);
}

bool verifyPassword(std::string_view storedHash, std::string_view password) {
  // An empty hash, as bot accounts have, never verifies; neither does a hash too long to fit in
  // the buffer with its terminator.
  if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
  // The buffer is zero-filled, so the copied hash ends in a NUL as crypto_pwhash_str_verify
  // expects.
  char buffer[crypto_pwhash_STRBYTES] = {};
  std::memcpy(buffer, storedHash.data(), storedHash.size());
  return crypto_pwhash_str_verify(buffer, password.data(), password.size()) == 0;
}

}  // namespace murmelo::crypto
