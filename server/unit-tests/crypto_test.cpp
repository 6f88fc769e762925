/*
 * Tests the crypto helpers after one libsodium initialisation per suite: session tokens, friend
 * codes, server keys, temporary passwords, constant-time comparison and Argon2id hashing.
 */
#include <gtest/gtest.h>

#include <set>

#include "util/crypto.h"

using namespace murmelo;

class CryptoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(crypto::initialise()); }
};

TEST_F(CryptoTest, SessionTokensAreRandomAndWellFormed) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string token = crypto::newSessionToken();
    EXPECT_TRUE(crypto::looksLikeSessionToken(token)) << token;
    // insert returns false for a duplicate, so any repeat among the 200 tokens fails the test.
    EXPECT_TRUE(seen.insert(token).second);
  }
  EXPECT_FALSE(crypto::looksLikeSessionToken("short"));
  // A string of the right-looking length made only of '+' is refused, so length alone does not
  // make a token.
  EXPECT_FALSE(crypto::looksLikeSessionToken(std::string(43, '+')));
  // The stored form is a hash, never the token.
  const std::string token = crypto::newSessionToken();
  EXPECT_EQ(crypto::sha256Hex(token).size(), 64u);
  EXPECT_NE(crypto::sha256Hex(token), token);
  // Pinning a fixed digest checks the byte order and the case of the hex output.
  EXPECT_EQ(crypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(CryptoTest, FriendCodesAreSixDigitsWithoutLeadingZero) {
  std::set<std::string> seen;
  for (int i = 0; i < 5000; ++i) {
    const std::string code = crypto::newFriendCode();
    ASSERT_EQ(code.size(), 6u);
    ASSERT_NE(code[0], '0');
    for (char c : code) ASSERT_TRUE(c >= '0' && c <= '9');
    seen.insert(code);
  }
  // With 900000 possible codes, 5000 draws expect about 5000²/(2·900000) ≈ 14 collisions, so
  // requiring more than 4900 distinct codes leaves a wide margin.
  EXPECT_GT(seen.size(), 4900u);  // 5000 draws from 900 000 values rarely collide
}

TEST_F(CryptoTest, ServerKeyAndTemporaryPassword) {
  const std::string key = crypto::newServerKey();
  EXPECT_TRUE(crypto::isValidServerKey(key));
  // Swapping the first six characters for ABCDEF makes the key fail validation.
  EXPECT_FALSE(crypto::isValidServerKey("ABCDEF" + key.substr(6)));
  const std::string temporary = crypto::newTemporaryPassword();
  EXPECT_EQ(temporary.size(), 14u);
  EXPECT_EQ(temporary.find_first_of("0O1lI"), std::string::npos);
  EXPECT_TRUE(crypto::constantTimeEquals(key, key));
  EXPECT_FALSE(crypto::constantTimeEquals(key, key.substr(1)));
  EXPECT_FALSE(crypto::constantTimeEquals("", key));
}

TEST_F(CryptoTest, PasswordHashesVerifyOnlyTheirPassword) {
  // Minimal cost keeps hashing quick in tests. rfind at position 0 is a starts-with check for the
  // Argon2id prefix.
  const auto hash = crypto::hashPassword("correct horse", crypto::PasswordCost::minimal());
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(crypto::verifyPassword(*hash, "correct horse"));
  EXPECT_FALSE(crypto::verifyPassword(*hash, "correct horsE"));
  // An empty or malformed stored hash verifies as false rather than throwing.
  EXPECT_FALSE(crypto::verifyPassword("", "correct horse"));
  EXPECT_FALSE(crypto::verifyPassword("garbage", "correct horse"));
}
