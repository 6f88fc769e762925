/*
 * Checks the test clock in two ways. `parseClockAdvance` must accept only a lowercase `advance`
 * followed by a positive whole number inside a bounded range, with an optional trailing carriage
 * return. `advanceClock` must move both the millisecond and the second readings forward.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "app/test_clock.h"
#include "domain/clock.h"

using namespace murmelo;

// Each refused line fails one rule: the value is zero or negative, has trailing junk, is missing,
// overflows, exceeds the cap, or the keyword is wrong.
TEST(TestClock, OnlyWellFormedAdvancesAreAccepted) {
  const struct {
    std::string_view line;
    std::optional<int64_t> expected;
  } cases[] = {
      {"advance 2000", 2000},
      {"advance 2000\r", 2000},
      {"advance 1", 1},
      {"advance 0", std::nullopt},
      {"advance -5", std::nullopt},
      {"advance 12x", std::nullopt},
      {"advance ", std::nullopt},
      {"advance 99999999999999999999", std::nullopt},
      {"advance 316224000001", std::nullopt},  // beyond ten years
      {"ADVANCE 10", std::nullopt},
      {"rewind 10", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseClockAdvance(c.line), c.expected) << c.line;
}

// The checks use `GE`, not `EQ`, because real time also passes between the readings, so both
// clocks move at least the advanced amount.
TEST(TestClock, AdvancingMovesBothUnitsAhead) {
  const int64_t beforeMs = nowMilliseconds();
  const int64_t beforeS = nowSeconds();
  advanceClock(3'600'000);
  EXPECT_GE(nowMilliseconds() - beforeMs, 3'600'000);
  EXPECT_GE(nowSeconds() - beforeS, 3600);
}
