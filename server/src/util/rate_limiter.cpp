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

bool RateLimiter::allow(const std::string& key, const RateRule& rule, int64_t now) {
  if (scale_ <= 0) return true;
  std::lock_guard lock(mutex_);
  pruneLocked(now);
  Window& w = windows_[key];
  if (now - w.start >= rule.windowSeconds) {
    w.start = now;
    w.count = 0;
  }
  if (w.count >= scaled(rule)) return false;
  ++w.count;
  return true;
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
