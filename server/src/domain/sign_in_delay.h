// A wait that grows with each failed sign-in from one address, whatever login it tried: guessing from
// one address slows down to one try a minute, while a typo costs nothing. It holds back only that
// address, so a stranger's failures never keep the owner out from anywhere else. A success from the
// address clears it; so does a quarter of an hour without failures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace murmelo {

class SignInDelay {
 public:
  // scale multiplies the failures that go without a wait, like every rate-limit allowance; 0 turns
  // the wait off.
  explicit SignInDelay(double scale);

  // Milliseconds the address must still wait before its next attempt; 0 when it may try now.
  [[nodiscard]] int64_t remainingMs(const std::string& address, int64_t nowMs);
  void failed(const std::string& address, int64_t nowMs);
  void succeeded(const std::string& address);

  static constexpr int kFreeFailures = 3;
  static constexpr int64_t kFirstWaitMs = 1000;  // doubled by each further failure
  static constexpr int64_t kLongestWaitMs = 60'000;
  static constexpr int64_t kForgetAfterMs = 15 * 60'000;
  // Failures remembered at most: a flood from many addresses forgets its oldest first instead of growing.
  static constexpr std::size_t kMaxRemembered = 100'000;

 private:
  struct Entry {
    int failures = 0;
    int64_t notBeforeMs = 0;
    int64_t lastFailureMs = 0;
  };
  // Drops entries idle past kForgetAfterMs, oldest first, so the map stays as large as the recent
  // failures and no call scans it.
  void forgetIdleLocked(int64_t nowMs);
  // Forgets the oldest remembered failure; its address goes only when that was its latest.
  void forgetOldestLocked();

  const bool enabled_;
  const int freeFailures_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::pair<int64_t, std::string>> byLastFailure_;  // (failure time, address), in time order
};

}  // namespace murmelo
