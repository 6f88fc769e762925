#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realtime/push_coalescer.h"

using murmelo::realtime::PushCoalescer;
using namespace std::chrono_literals;

namespace {

// Drives the coalescer like the socket does: offers at the given times, wakes whenever it asks.
struct Replay {
  PushCoalescer coalescer;
  PushCoalescer::Clock::time_point start{};
  std::vector<std::pair<int, std::string>> sent;  // ms after start, frame

  void runUntil(PushCoalescer::Clock::time_point until) {
    while (auto wake = coalescer.nextWake()) {
      if (*wake > until) break;
      for (auto& [key, frame] : coalescer.due(*wake)) sent.emplace_back(ms(*wake), std::move(frame));
    }
  }
  void offer(int atMs, const std::string& key, const std::string& frame) {
    const auto at = start + std::chrono::milliseconds(atMs);
    runUntil(at);
    if (auto now = coalescer.offer(key, frame, at)) sent.emplace_back(atMs, *now);
  }
  int ms(PushCoalescer::Clock::time_point t) const {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
  }
};

}  // namespace

TEST(PushCoalescer, SpacedPushesGoOutAtOnceAndAlone) {
  Replay r;
  r.offer(0, "presence", "a");
  r.offer(2500, "presence", "b");
  r.runUntil(r.start + 10s);
  EXPECT_EQ(r.sent, (std::vector<std::pair<int, std::string>>{{0, "a"}, {2500, "b"}}));
}

TEST(PushCoalescer, BurstBecomesLeadingTrailingAndOneLateCopy) {
  Replay r;
  for (int n = 0; n < 50; ++n) r.offer(n * 4, "presence", "p" + std::to_string(n));  // 200 ms of changes
  r.runUntil(r.start + 10s);
  // First at once, the latest held one when the window ends, and a copy 1.5 s after that.
  EXPECT_EQ(r.sent, (std::vector<std::pair<int, std::string>>{{0, "p0"}, {300, "p49"}, {1800, "p49"}}));
}

TEST(PushCoalescer, KeysArePacedSeparately) {
  Replay r;
  r.offer(0, "presence", "p1");
  r.offer(10, "friend-request", "f1");
  r.offer(20, "presence", "p2");
  r.runUntil(r.start + 310ms);
  EXPECT_EQ(r.sent, (std::vector<std::pair<int, std::string>>{{0, "p1"}, {10, "f1"}, {300, "p2"}}));
}

TEST(PushCoalescer, AChangeDuringTheLateCopyWaitIsNeverLost) {
  Replay r;
  r.offer(0, "k", "a");
  r.offer(100, "k", "b");   // held → 300
  r.offer(1000, "k", "c");  // outside the window: at once; the late copy now follows "c"
  r.runUntil(r.start + 10s);
  ASSERT_FALSE(r.sent.empty());
  EXPECT_EQ(r.sent.back().second, "c");
  EXPECT_EQ(r.sent.back().first, 2500);
  EXPECT_FALSE(r.coalescer.nextWake().has_value());
}
