/*
 * Implements per-key pacing: offer either sends a frame at once or parks it, due releases parked
 * frames and tails once their time has come, and nextWake tells the socket when to call due next.
 * recordSend is the only place a send is counted; it opens the hold window and arms or clears the
 * tail.
 */
#include "realtime/push_coalescer.h"

#include <algorithm>

namespace murmelo::realtime {

void PushCoalescer::recordSend(KeyState& state, const std::string& frame, Clock::time_point now) {
  state.windowEnd = now + timing_.window;
  state.recentSends.push_back(now);
  // Sends older than burstSpan fall off the front. With the defaults, a second send within 2 s
  // leaves two entries, so a tail is armed for now + 1500 ms carrying this frame.
  while (!state.recentSends.empty() && now - state.recentSends.front() > timing_.burstSpan) {
    state.recentSends.pop_front();
  }
  if (state.recentSends.size() >= 2) {
    state.tailAt = now + timing_.tailDelay;
    state.lastFrame = frame;
  } else {
    state.tailAt.reset();
  }
}

std::optional<std::string> PushCoalescer::offer(const std::string& key, std::string frame, Clock::time_point now) {
  KeyState& state = keys_[key];
  // A held frame blocks sending even after its window has ended, so held frames leave only through
  // due(). A newer offer replaces the held one, and only the latest goes out.
  if (state.held || now < state.windowEnd) {
    state.held = std::move(frame);
    return std::nullopt;
  }
  recordSend(state, frame, now);
  return frame;
}

std::vector<std::pair<std::string, std::string>> PushCoalescer::due(Clock::time_point now) {
  std::vector<std::pair<std::string, std::string>> out;
  // Keys are the few push kinds the server has, so their state is simply kept.
  for (auto& [key, state] : keys_) {
    if (state.held && now >= state.windowEnd) {
      std::string frame = std::move(*state.held);
      state.held.reset();
      recordSend(state, frame, now);
      out.emplace_back(key, std::move(frame));
    } else if (!state.held && state.tailAt && now >= *state.tailAt) {
      // The tail is not a send of its own: it never starts another tail.
      out.emplace_back(key, std::move(state.lastFrame));
      state.tailAt.reset();
      // Reopening the window after the tail makes a frame offered right after it wait for due()
      // instead of going out at once.
      state.windowEnd = now + timing_.window;
    }
  }
  return out;
}

std::optional<PushCoalescer::Clock::time_point> PushCoalescer::nextWake() const {
  std::optional<Clock::time_point> next;
  const auto consider = [&](Clock::time_point t) { next = next ? std::min(*next, t) : t; };
  for (const auto& [key, state] : keys_) {
    if (state.held)
      consider(state.windowEnd);
    else if (state.tailAt)
      consider(*state.tailAt);
  }
  return next;
}

}  // namespace murmelo::realtime
