// Caps on open connections, overall and per client address, so one address (or a flood) cannot take every
// descriptor. A slot is held for the connection's whole life, WebSocket included.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace murmelo::net {

class ConnectionLimits;

class ConnectionSlot {
 public:
  ConnectionSlot(ConnectionLimits& limits, std::string address) : limits_(limits), address_(std::move(address)) {}
  ~ConnectionSlot();
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  ConnectionLimits& limits_;
  std::string address_;  // empty: counted only overall
};

class ConnectionLimits {
 public:
  // perAddress 0: no cap per address.
  ConnectionLimits(std::size_t total, std::size_t perAddress) : total_(total), perAddress_(perAddress) {}

  // A slot, or null when a cap is reached. exemptAddress: a trusted proxy, counted only overall.
  [[nodiscard]] std::shared_ptr<ConnectionSlot> acquire(const std::string& address, bool exemptAddress);
  [[nodiscard]] std::size_t open() const;

 private:
  friend class ConnectionSlot;
  void release(const std::string& address);

  const std::size_t total_;
  const std::size_t perAddress_;
  mutable std::mutex mutex_;
  std::size_t open_ = 0;
  std::unordered_map<std::string, std::size_t> byAddress_;
};

}  // namespace murmelo::net
