/*
 * Counts reply bytes held per address and per user under one mutex. `reserve` checks both maps
 * before adding to either, and `release` subtracts. A key is erased when it reaches zero, so the
 * maps hold only clients with replies outstanding.
 */
#include "net/reply_budget.h"

#include <algorithm>

namespace murmelo::net {

template <typename Key>
bool ReplyBudget::fits(const std::unordered_map<Key, std::size_t>& held, const Key& key, std::size_t bytes) const {
  const auto it = held.find(key);
  // A key with no entry passes at any size. For example, with `perClient_` 1000 and 800 held, 300
  // more gives 1100 and is refused.
  return it == held.end() || it->second + bytes <= perClient_;
}

template <typename Key>
void ReplyBudget::giveBack(std::unordered_map<Key, std::size_t>& held, const Key& key, std::size_t bytes) {
  const auto it = held.find(key);
  if (it == held.end()) return;
  // Clamped, so releasing more than is held cannot wrap the unsigned count.
  it->second -= std::min(it->second, bytes);
  if (it->second == 0) held.erase(it);
}

bool ReplyBudget::reserve(const std::string& address, int64_t userId, std::size_t bytes) {
  // Small replies are never counted; `release` skips the same sizes, so counts stay balanced when
  // it is given the same byte count.
  if (bytes <= small_) return true;
  std::lock_guard lock(mutex_);
  // Both budgets are checked before either is touched, so a refusal leaves nothing counted.
  if (!fits(byAddress_, address, bytes) || (userId != 0 && !fits(byUser_, userId, bytes))) return false;
  byAddress_[address] += bytes;
  if (userId != 0) byUser_[userId] += bytes;
  return true;
}

void ReplyBudget::release(const std::string& address, int64_t userId, std::size_t bytes) {
  if (bytes <= small_) return;
  std::lock_guard lock(mutex_);
  giveBack(byAddress_, address, bytes);
  if (userId != 0) giveBack(byUser_, userId, bytes);
}

bool ReplyBudget::spent(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto it = byAddress_.find(address);
  return it != byAddress_.end() && it->second >= perClient_;
}

}  // namespace murmelo::net
