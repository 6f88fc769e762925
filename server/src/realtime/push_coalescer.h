// Per-socket pacing of "reload" pushes, one key per kind (a social-refresh reason). The first frame goes
// out at once; frames offered within the following window are held and the latest is sent when it ends.
// After a burst (two or more sends close together) one more copy follows a little later: a client drops
// pushes that arrive while its reload runs, and that reload may have read the data before the last change.
// Pure logic with the time passed in; the socket owns the timer and calls due() at nextWake().
#pragma once
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace murmelo::realtime {

class PushCoalescer {
 public:
  using Clock = std::chrono::steady_clock;

  struct Timing {
    Clock::duration window = std::chrono::milliseconds(300);
    Clock::duration burstSpan = std::chrono::seconds(2);
    Clock::duration tailDelay = std::chrono::milliseconds(1500);
  };

  PushCoalescer() = default;
  explicit PushCoalescer(Timing timing) : timing_(timing) {}

  // The frame to send now, or nullopt when it is held for later.
  [[nodiscard]] std::optional<std::string> offer(const std::string& key, std::string frame, Clock::time_point now);
  // Frames whose time has come, with their keys.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> due(Clock::time_point now);
  // When due() has something next; nullopt when nothing waits.
  [[nodiscard]] std::optional<Clock::time_point> nextWake() const;

 private:
  struct KeyState {
    Clock::time_point windowEnd{};
    std::optional<std::string> held;
    std::deque<Clock::time_point> recentSends;
    std::optional<Clock::time_point> tailAt;
    std::string lastFrame;
  };
  void recordSend(KeyState& state, const std::string& frame, Clock::time_point now);

  Timing timing_;
  std::unordered_map<std::string, KeyState> keys_;
};

}  // namespace murmelo::realtime
