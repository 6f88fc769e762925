#include "net/reply_budget.h"

#include <algorithm>

namespace murmelo::net {

bool ReplyBudget::reserve(const std::string& address, std::size_t bytes) {
  if (bytes <= small_) return true;
  std::lock_guard lock(mutex_);
  std::size_t& held = held_[address];
  if (held > 0 && held + bytes > perAddress_) return false;
  held += bytes;
  return true;
}

void ReplyBudget::release(const std::string& address, std::size_t bytes) {
  if (bytes <= small_) return;
  std::lock_guard lock(mutex_);
  const auto it = held_.find(address);
  if (it == held_.end()) return;
  it->second -= std::min(it->second, bytes);
  if (it->second == 0) held_.erase(it);
}

bool ReplyBudget::spent(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto it = held_.find(address);
  return it != held_.end() && it->second >= perAddress_;
}

}  // namespace murmelo::net
