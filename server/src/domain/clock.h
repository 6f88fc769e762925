#pragma once
#include <chrono>
#include <cstdint>

namespace murmelo {
inline int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace murmelo
