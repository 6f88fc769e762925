/*
 * Declares an in-process RealtimeBus that holds the Connection objects themselves, grouped by
 * user, with a per-user socket cap fixed at construction. Each entry keeps its session id and a
 * closing flag. A second map from connection id to user lets detach go straight to the right list,
 * and one mutex guards both maps.
 */
#pragma once
#include <mutex>
#include <unordered_map>

#include "realtime/realtime_bus.h"

namespace murmelo::realtime {

class LocalBus final : public RealtimeBus {
 public:
  explicit LocalBus(std::size_t maxSocketsPerUser) : maxSocketsPerUser_(maxSocketsPerUser) {}

  AttachResult attach(const std::shared_ptr<Connection>& connection, int64_t userId, int64_t sessionId) override;
  bool detach(const std::string& connectionId, int64_t& userId) override;
  void sendToUser(int64_t userId, const std::string& frame) override;
  void closeUser(int64_t userId, uint16_t code, const std::string& finalFrame) override;
  void closeSessions(const std::vector<int64_t>& sessionIds, uint16_t code) override;
  bool isOnline(int64_t userId) const override;

 private:
  struct Entry {
    std::shared_ptr<Connection> connection;
    int64_t sessionId = 0;
    bool closing = false;  // asked to close; stays registered until the socket is gone
  };

  // Compared against the live sockets of other sessions in attach; a cap of 0 refuses every
  // attach.
  std::size_t maxSocketsPerUser_;
  mutable std::mutex mutex_;
  std::unordered_map<int64_t, std::vector<Entry>> byUser_;
  std::unordered_map<std::string, int64_t> userOfConnection_;
};

}  // namespace murmelo::realtime
