// Fixed-window counters per key (address, login, user id, connection). Thread-safe. A check costs the same
// with ten windows or millions: keys are spread over shards with a lock each, and every window leaves when
// its own rule's window ends, pruned a few at a time by the calls that touch its shard.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace murmelo {

struct RateRule {
  int allowed;  // events per window; after scaling, at least 1
  int64_t windowSeconds;
};

class RateLimiter {
 public:
  // scale multiplies every allowance (tests raise or lower it); 0 switches limiting off.
  explicit RateLimiter(double scale = 1.0) : scale_(scale) {}

  // Counts one event; false when the key is already over its allowance (the event is then not counted).
  [[nodiscard]] bool allow(const std::string& key, const RateRule& rule, int64_t nowSeconds);
  // Counts one event whatever the outcome (failures are counted even past the limit).
  void record(const std::string& key, const RateRule& rule, int64_t nowSeconds);
  // Checks without counting (and without starting a window).
  [[nodiscard]] bool wouldAllow(const std::string& key, const RateRule& rule, int64_t nowSeconds);
  // Seconds until the key's current window ends (at least 1): the honest Retry-After.
  [[nodiscard]] int64_t retryAfter(const std::string& key, const RateRule& rule, int64_t nowSeconds);
  void reset(const std::string& key);
  // Windows held, ended ones not yet pruned included.
  [[nodiscard]] std::size_t size();

 private:
  struct Window {
    int64_t end = 0;  // when this window's rule lets the key start afresh
    int count = 0;
  };
  using Expiry = std::pair<int64_t, std::string>;  // a window's end and its key
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Window> windows;
    // One entry per window started, the earliest end on top; an entry whose window has since restarted
    // or been reset is skipped when it comes up.
    std::priority_queue<Expiry, std::vector<Expiry>, std::greater<>> expiries;
  };
  static constexpr std::size_t kShards = 64;

  int scaled(const RateRule& rule) const;
  Shard& shardOf(const std::string& key);
  // The key's window, restarted when the previous one has ended.
  static Window& currentLocked(Shard& shard, const std::string& key, const RateRule& rule, int64_t nowSeconds);
  // Drops a bounded number of ended windows: each call starts at most one, so this keeps up.
  static void pruneLocked(Shard& shard, int64_t nowSeconds);

  double scale_;
  std::array<Shard, kShards> shards_;
};

}  // namespace murmelo
