/*
 * Counts open connections under one mutex. acquire hands out a shared slot when both the total cap
 * and, unless exempt or uncapped, the per-address cap allow it. The slot's destructor returns its
 * count once the last holder drops it.
 */
#include "net/connection_limits.h"

namespace murmelo::net {

ConnectionSlot::~ConnectionSlot() { limits_.release(address_); }

std::shared_ptr<ConnectionSlot> ConnectionLimits::acquire(const std::string& address, bool exemptAddress) {
  std::lock_guard lock(mutex_);
  if (open_ >= total_) return nullptr;
  const bool counted = perAddress_ > 0 && !exemptAddress;
  if (counted) {
    std::size_t& mine = byAddress_[address];
    if (mine >= perAddress_) return nullptr;
    ++mine;
  }
  ++open_;
  // An uncounted slot carries an empty address, which tells release to lower only the total.
  return std::make_shared<ConnectionSlot>(*this, counted ? address : std::string());
}

void ConnectionLimits::release(const std::string& address) {
  std::lock_guard lock(mutex_);
  --open_;
  if (address.empty()) return;
  const auto it = byAddress_.find(address);
  // Zero counts are erased, so the map holds only addresses that still have open connections.
  if (it != byAddress_.end() && --it->second == 0) byAddress_.erase(it);
}

std::size_t ConnectionLimits::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace murmelo::net
