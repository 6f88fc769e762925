#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "util/rate_limiter.h"

using murmelo::RateLimiter;
using murmelo::RateRule;

namespace {

constexpr RateRule kMinute{3, 60};
constexpr RateRule kDay{3, 86400};

// Nanoseconds per allow() over a mix of a hot key and fresh keys, at the limiter's current size.
double nanosPerCheck(RateLimiter& limiter, int64_t now, const std::string& prefix) {
  constexpr int kChecks = 200000;
  const auto start = std::chrono::steady_clock::now();
  int allowed = 0;
  for (int i = 0; i < kChecks; ++i) {
    allowed += limiter.allow(i % 2 ? "hot" : prefix + std::to_string(i), kDay, now) ? 1 : 0;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(allowed, kChecks / 2);  // every fresh key passes
  return std::chrono::duration<double, std::nano>(elapsed).count() / kChecks;
}

}  // namespace

TEST(RateLimiter, CountsPerKeyAndRestartsWhenTheWindowEnds) {
  RateLimiter limiter;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("a", kMinute, 1000));
  EXPECT_FALSE(limiter.allow("a", kMinute, 1059));
  EXPECT_TRUE(limiter.allow("b", kMinute, 1059));
  EXPECT_EQ(limiter.retryAfter("a", kMinute, 1030), 30);
  EXPECT_TRUE(limiter.allow("a", kMinute, 1060));
  // Failures are recorded past the limit; wouldAllow counts nothing and starts no window.
  for (int i = 0; i < 5; ++i) limiter.record("fail", kMinute, 1000);
  EXPECT_FALSE(limiter.wouldAllow("fail", kMinute, 1000));
  const std::size_t held = limiter.size();
  EXPECT_TRUE(limiter.wouldAllow("never-seen", kMinute, 1000));
  EXPECT_EQ(limiter.size(), held);
  limiter.reset("fail");
  EXPECT_TRUE(limiter.wouldAllow("fail", kMinute, 1000));
}

TEST(RateLimiter, WindowsLeaveWhenTheirOwnRuleEnds) {
  RateLimiter limiter;
  for (int i = 0; i < 1000; ++i) {
    static_cast<void>(limiter.allow("minute-" + std::to_string(i), kMinute, 0));
    static_cast<void>(limiter.allow("day-" + std::to_string(i), kDay, 0));
  }
  EXPECT_EQ(limiter.size(), 2000u);
  // A minute on, the calls that keep coming prune the minute windows; the day windows stay.
  for (int i = 0; i < 2000; ++i) static_cast<void>(limiter.allow("later-" + std::to_string(i), kMinute, 61));
  EXPECT_EQ(limiter.size(), 3000u);
}

TEST(RateLimiter, StaysBoundedUnderAStreamOfDistinctKeys) {
  RateLimiter limiter;
  // 1 M distinct keys over 100 s, each window one second long: only the last seconds' windows remain.
  constexpr int kPerSecond = 10000;
  for (int second = 0; second < 100; ++second) {
    for (int i = 0; i < kPerSecond; ++i) {
      static_cast<void>(limiter.allow(std::to_string(second) + ":" + std::to_string(i), RateRule{1, 1}, second));
    }
  }
  EXPECT_LE(limiter.size(), 3u * kPerSecond);
}

// The cost of one check does not grow with the windows held. The figures are printed, not asserted (speed is
// measured, not tested); bench/server/README.md records them.
TEST(RateLimiter, OneCheckCostsTheSameAtTenThousandAndAMillionWindows) {
  RateLimiter limiter;
  for (int i = 0; i < 10000; ++i) static_cast<void>(limiter.allow("small-" + std::to_string(i), kDay, 0));
  const double small = nanosPerCheck(limiter, 1, "a-");
  for (int i = 0; i < 1000000; ++i) static_cast<void>(limiter.allow("large-" + std::to_string(i), kDay, 0));
  EXPECT_GE(limiter.size(), 1000000u);
  const double large = nanosPerCheck(limiter, 2, "b-");
  std::printf("rate limiter: %.0f ns per check at 10 k windows, %.0f ns at 1 M windows\n", small, large);
}
