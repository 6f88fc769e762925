#include <gtest/gtest.h>

#include <string>

#include "domain/sign_in_delay.h"

using murmelo::SignInDelay;

namespace {

void failTimes(SignInDelay& delay, const std::string& address, int times, int64_t nowMs) {
  for (int i = 0; i < times; ++i) delay.failed(address, nowMs);
}

TEST(SignInDelay, AFloodFromManyAddressesForgetsItsOldestInsteadOfGrowing) {
  SignInDelay delay(1.0);
  const int64_t now = 1'000'000;
  failTimes(delay, "first", SignInDelay::kFreeFailures + 1, now);
  ASSERT_EQ(delay.remainingMs("first", now), SignInDelay::kFirstWaitMs);
  failTimes(delay, "recent", SignInDelay::kFreeFailures + 1, now);

  // Fills what is remembered with newer failures of other addresses: the oldest address is forgotten...
  for (std::size_t i = 0; i < SignInDelay::kMaxRemembered - SignInDelay::kFreeFailures - 1; ++i) {
    delay.failed("other-" + std::to_string(i), now);
  }
  EXPECT_EQ(delay.remainingMs("first", now), 0);
  // ...while an address whose failures are still remembered keeps its wait.
  EXPECT_EQ(delay.remainingMs("recent", now), SignInDelay::kFirstWaitMs);
}

TEST(SignInDelay, ALaterFailureKeepsTheAddressWhenItsEarlierOnesAreForgotten) {
  SignInDelay delay(1.0);
  failTimes(delay, "a", SignInDelay::kFreeFailures, 0);
  delay.failed("a", SignInDelay::kForgetAfterMs - 1);
  // The first failures are past the idle time; the latest is not.
  EXPECT_EQ(delay.remainingMs("a", SignInDelay::kForgetAfterMs), SignInDelay::kFirstWaitMs - 1);
  EXPECT_EQ(delay.remainingMs("a", 2 * SignInDelay::kForgetAfterMs), 0);
}

}  // namespace
