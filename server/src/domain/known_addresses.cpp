/*
 * Keeps, per login, a short list of recent addresses in memory, guarded by one mutex so request
 * threads can record and query it at the same time.
 */
#include "domain/known_addresses.h"

#include <algorithm>

namespace murmelo {

void KnownAddresses::remember(const std::string& login, const std::string& address) {
  std::lock_guard lock(mutex_);
  std::vector<std::string>& known = addresses_[login];
  // A repeated address is moved to the end instead of duplicated. When 8 are already stored, the
  // oldest is dropped: a ninth new address evicts the first.
  std::erase(known, address);
  if (known.size() >= kPerLogin) known.erase(known.begin());
  known.push_back(address);
}

bool KnownAddresses::knows(const std::string& login, const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto it = addresses_.find(login);
  return it != addresses_.end() && std::find(it->second.begin(), it->second.end(), address) != it->second.end();
}

}  // namespace murmelo
