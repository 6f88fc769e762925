#include "util/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace murmelo {

int RateLimiter::scaled(const RateRule& rule) const {
  return std::max(1, static_cast<int>(std::lround(rule.allowed * scale_)));
}

void RateLimiter::pruneLocked(int64_t now) {
  if (now - lastPrune_ < 60 && windows_.size() < 100000) return;
  lastPrune_ = now;
  // Windows are at most a day long; anything older is dead.
  std::erase_if(windows_, [now](const auto& entry) { return now - entry.second.start > 86400; });
}

RateLimiter::Window& RateLimiter::currentLocked(const std::string& key, const RateRule& rule, int64_t now) {
  pruneLocked(now);
  Window& w = windows_[key];
  if (now - w.start >= rule.windowSeconds) {
    w.start = now;
    w.count = 0;
  }
  return w;
}

bool RateLimiter::allow(const std::string& key, const RateRule& rule, int64_t now) {
  if (scale_ <= 0) return true;
  std::lock_guard lock(mutex_);
  Window& w = currentLocked(key, rule, now);
  if (w.count >= scaled(rule)) return false;
  ++w.count;
  return true;
}

void RateLimiter::record(const std::string& key, const RateRule& rule, int64_t now) {
  if (scale_ <= 0) return;
  std::lock_guard lock(mutex_);
  ++currentLocked(key, rule, now).count;
}

int64_t RateLimiter::retryAfter(const std::string& key, const RateRule& rule, int64_t now) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(key);
  if (it == windows_.end()) return 1;
  return std::max<int64_t>(1, it->second.start + rule.windowSeconds - now);
}

bool RateLimiter::wouldAllow(const std::string& key, const RateRule& rule, int64_t now) {
  if (scale_ <= 0) return true;
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(key);
  if (it == windows_.end() || now - it->second.start >= rule.windowSeconds) return true;
  return it->second.count < scaled(rule);
}

void RateLimiter::reset(const std::string& key) {
  std::lock_guard lock(mutex_);
  windows_.erase(key);
}

}  // namespace murmelo
