/*
 * Counts events per key in fixed windows spread over shards, each holding a mutex, a map of
 * windows and a queue of window ends. allow checks the limit and counts, record counts without
 * checking, and wouldAllow only looks; each of them first prunes a few ended windows. A scale of
 * zero or less turns all three off.
 */
#include "util/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace murmelo {
namespace {

// Ended windows dropped per call at most: a call starts at most one, so pruning keeps pace while no
// call waits on a long sweep.
constexpr int kPruneBatch = 8;

}  // namespace

int RateLimiter::scaled(const RateRule& rule) const {
  // The scaled allowance is rounded and never drops below one; for example, allowed 5 at scale 0.5
  // gives lround(2.5) = 3.
  return std::max(1, static_cast<int>(std::lround(rule.allowed * scale_)));
}

RateLimiter::Shard& RateLimiter::shardOf(const std::string& key) {
  return shards_[std::hash<std::string>{}(key) % kShards];
}

void RateLimiter::pruneLocked(Shard& shard, int64_t now) {
  for (int i = 0; i < kPruneBatch && !shard.expiries.empty() && shard.expiries.top().first <= now; ++i) {
    const Expiry& expiry = shard.expiries.top();
    const auto it = shard.windows.find(expiry.second);
    // A window restarted after this entry was queued has a later end and its own entry, so only an
    // entry whose end still matches removes the window; a stale entry is just popped.
    if (it != shard.windows.end() && it->second.end == expiry.first) shard.windows.erase(it);
    shard.expiries.pop();
  }
}

RateLimiter::Window& RateLimiter::currentLocked(Shard& shard, const std::string& key, const RateRule& rule,
                                                int64_t now) {
  pruneLocked(shard, now);
  Window& w = shard.windows[key];
  // A new or ended window restarts with a fresh end and a zero count, and its end is queued for
  // pruning.
  if (now >= w.end) {
    w.end = now + rule.windowSeconds;
    w.count = 0;
    shard.expiries.emplace(w.end, key);
  }
  return w;
}

bool RateLimiter::allow(const std::string& key, const RateRule& rule, int64_t now) {
  if (scale_ <= 0) return true;
  Shard& shard = shardOf(key);
  std::lock_guard lock(shard.mutex);
  Window& w = currentLocked(shard, key, rule, now);
  if (w.count >= scaled(rule)) return false;
  ++w.count;
  return true;
}

void RateLimiter::record(const std::string& key, const RateRule& rule, int64_t now) {
  if (scale_ <= 0) return;
  Shard& shard = shardOf(key);
  std::lock_guard lock(shard.mutex);
  ++currentLocked(shard, key, rule, now).count;
}

int64_t RateLimiter::retryAfter(const std::string& key, const RateRule& /*rule*/, int64_t now) {
  Shard& shard = shardOf(key);
  std::lock_guard lock(shard.mutex);
  const auto it = shard.windows.find(key);
  // Without a window there is nothing to wait for, yet the answer is still at least one second.
  if (it == shard.windows.end()) return 1;
  return std::max<int64_t>(1, it->second.end - now);
}

bool RateLimiter::wouldAllow(const std::string& key, const RateRule& rule, int64_t now) {
  if (scale_ <= 0) return true;
  Shard& shard = shardOf(key);
  std::lock_guard lock(shard.mutex);
  pruneLocked(shard, now);
  const auto it = shard.windows.find(key);
  // This only reads: a missing or ended window allows the event without being restarted.
  if (it == shard.windows.end() || now >= it->second.end) return true;
  return it->second.count < scaled(rule);
}

void RateLimiter::reset(const std::string& key) {
  Shard& shard = shardOf(key);
  std::lock_guard lock(shard.mutex);
  // Only the window is removed; its queued expiry stays until pruning pops it and finds no
  // matching window.
  shard.windows.erase(key);
}

std::size_t RateLimiter::size() {
  std::size_t total = 0;
  for (Shard& shard : shards_) {
    // The shards are locked one at a time, so the total is not taken at a single moment.
    std::lock_guard lock(shard.mutex);
    total += shard.windows.size();
  }
  return total;
}

}  // namespace murmelo
