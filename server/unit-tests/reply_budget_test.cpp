#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/reply_budget.h"

using murmelo::net::HeldReply;
using murmelo::net::ReplyBudget;

namespace {

constexpr std::size_t kBudget = 1000;
constexpr std::size_t kSmall = 100;

struct Ask {
  std::string address;
  int64_t user;
  std::size_t bytes;
  bool held;
};

struct Case {
  const char* name;
  std::vector<Ask> asks;  // made in order and all kept held
};

// Each case reserves in order without releasing: the budget of an address and of a user are separate,
// small replies never count, and a lone large reply always passes.
const Case kCases[] = {
    {"an address is held to its budget", {{"a", 1, 600, true}, {"a", 2, 400, true}, {"a", 3, 101, false}}},
    {"small replies pass a spent budget and do not count",
     {{"a", 1, 1000, true}, {"a", 1, kSmall, true}, {"b", 1, kSmall, true}}},
    {"the first large reply of an address passes whatever its size", {{"a", 0, 5000, true}, {"a", 0, 200, false}}},
    {"one user from many addresses is held to the user's budget",
     {{"a", 7, 400, true}, {"b", 7, 400, true}, {"c", 7, 400, false}, {"c", 8, 400, true}}},
    {"nobody signed in counts only against the address",
     {{"a", 0, 600, true}, {"b", 0, 600, true}, {"c", 0, 600, true}}},
    {"a refused reply counts nowhere", {{"a", 7, 900, true}, {"b", 7, 200, false}, {"b", 8, 900, true}}},
};

TEST(ReplyBudget, ReservesPerAddressAndPerUser) {
  for (const Case& c : kCases) {
    ReplyBudget budget(kBudget, kSmall);
    for (std::size_t i = 0; i < c.asks.size(); ++i) {
      const Ask& ask = c.asks[i];
      EXPECT_EQ(budget.reserve(ask.address, ask.user, ask.bytes), ask.held) << c.name << ", request " << i;
    }
  }
}

TEST(ReplyBudget, GivesBackWhatWasWrittenAndTellsWhenAnAddressIsSpent) {
  ReplyBudget budget(kBudget, kSmall);
  {
    HeldReply first(budget, "a", 7, 600);
    HeldReply second(budget, "a", 7, 400);
    ASSERT_TRUE(first.held() && second.held());
    EXPECT_TRUE(budget.spent("a"));
    EXPECT_FALSE(budget.spent("b"));
    HeldReply refused(budget, "b", 7, 200);
    EXPECT_FALSE(refused.held()) << "the user's budget is spent from another address too";
  }
  // Written (or dropped): both budgets are whole again, and the refused one gave back nothing it did not take.
  EXPECT_FALSE(budget.spent("a"));
  EXPECT_TRUE(budget.reserve("b", 7, 1000));
  EXPECT_TRUE(budget.reserve("a", 8, 1000));
}

}  // namespace
