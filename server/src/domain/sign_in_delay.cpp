/*
 * Tracks failed sign-ins per address under one mutex. A map holds each address's failure count,
 * last failure and earliest next attempt. A deque lists every failure in time order, so ageing and
 * the size cap drop the oldest without scanning the map. Each call except succeeded first forgets
 * failures past the forget window. failed records a failure and sets the wait, remainingMs reads
 * it, and succeeded drops the address. With a scale of 0 or below, every call returns at once.
 */
#include "domain/sign_in_delay.h"

#include <algorithm>
#include <cmath>

namespace murmelo {

SignInDelay::SignInDelay(double scale)
    : enabled_(scale > 0), freeFailures_(static_cast<int>(std::lround(kFreeFailures * std::max(scale, 0.0)))) {}

int64_t SignInDelay::remainingMs(const std::string& address, int64_t nowMs) {
  if (!enabled_) return 0;
  std::lock_guard lock(mutex_);
  forgetIdleLocked(nowMs);
  const auto it = entries_.find(address);
  return it == entries_.end() ? 0 : std::max<int64_t>(0, it->second.notBeforeMs - nowMs);
}

void SignInDelay::failed(const std::string& address, int64_t nowMs) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  forgetIdleLocked(nowMs);
  Entry& entry = entries_[address];
  entry.failures += 1;
  entry.lastFailureMs = nowMs;
  byLastFailure_.emplace_back(nowMs, address);
  while (byLastFailure_.size() > kMaxRemembered) forgetOldestLocked();
  const int beyond = entry.failures - freeFailures_;
  if (beyond <= 0) return;
  // 1 s, 2 s, 4 s ... up to the longest wait; the shift stops before it could overflow.
  const int64_t wait = std::min(kLongestWaitMs, kFirstWaitMs << std::min(beyond - 1, 16));
  entry.notBeforeMs = nowMs + wait;
}

void SignInDelay::succeeded(const std::string& address) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  // The address's entries stay in the deque; forgetOldestLocked later finds no map entry for them
  // and only pops them.
  entries_.erase(address);
}

void SignInDelay::forgetIdleLocked(int64_t nowMs) {
  while (!byLastFailure_.empty() && byLastFailure_.front().first + kForgetAfterMs <= nowMs) forgetOldestLocked();
}

void SignInDelay::forgetOldestLocked() {
  const auto& [failedAt, address] = byLastFailure_.front();
  const auto it = entries_.find(address);
  // A later failure of the same address has its own place further back.
  if (it != entries_.end() && it->second.lastFailureMs <= failedAt) entries_.erase(it);
  byLastFailure_.pop_front();
}

}  // namespace murmelo
