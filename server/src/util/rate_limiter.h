// Fixed-window counters per key (address, login, user id). Thread-safe; old windows are pruned lazily.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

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
  // Checks without counting.
  [[nodiscard]] bool wouldAllow(const std::string& key, const RateRule& rule, int64_t nowSeconds);
  // Seconds until the key's current window ends (at least 1): the honest Retry-After.
  [[nodiscard]] int64_t retryAfter(const std::string& key, const RateRule& rule, int64_t nowSeconds);
  void reset(const std::string& key);

 private:
  struct Window {
    int64_t start = 0;
    int count = 0;
  };
  int scaled(const RateRule& rule) const;
  // The key's window, restarted when the previous one has ended.
  Window& currentLocked(const std::string& key, const RateRule& rule, int64_t nowSeconds);
  void pruneLocked(int64_t nowSeconds);

  double scale_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
  int64_t lastPrune_ = 0;
};

}  // namespace murmelo
