#pragma once
#include <chrono>
#include <cstdint>

namespace murmelo {
inline int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
// Message times and invite-link expiry are in milliseconds, as the client reads them.
inline int64_t nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace murmelo
