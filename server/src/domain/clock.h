#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace murmelo {
namespace clock_detail {
// How far the wall clock has been moved ahead. Only the test clock (serve --test-clock) ever moves it,
// so that tests can let sessions and links run out without waiting for real time to pass.
inline std::atomic<int64_t> offsetMilliseconds{0};
}  // namespace clock_detail

// Message times and invite-link expiry are in milliseconds, as the client reads them.
inline int64_t nowMilliseconds() {
  const auto real =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return real + clock_detail::offsetMilliseconds.load(std::memory_order_relaxed);
}
inline int64_t nowSeconds() { return nowMilliseconds() / 1000; }

inline void advanceClock(int64_t milliseconds) {
  clock_detail::offsetMilliseconds.fetch_add(milliseconds, std::memory_order_relaxed);
}
}  // namespace murmelo
