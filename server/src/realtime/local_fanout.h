// The fan-out port for a single server process: users' sockets are all in this process's registry.
#pragma once
#include <mutex>
#include <unordered_map>

#include "domain/fanout_port.h"
#include "realtime/connection_registry.h"

namespace murmelo::realtime {

class LocalFanOut final : public FanOutPort {
 public:
  LocalFanOut(ConnectionRegistry& registry, std::size_t maxSocketsPerUser)
      : registry_(registry), maxSocketsPerUser_(maxSocketsPerUser) {}

  Admission admit(int64_t userId, int64_t sessionId, const std::string& connectionId) override;
  Release release(const std::string& connectionId) override;
  void sendToUser(int64_t userId, const std::string& frame) override;
  void sendToUsers(const std::vector<int64_t>& userIds, const std::string& frame) override;
  bool sendToConnection(const std::string& connectionId, const std::string& frame) override;
  void sendCoalesced(const std::vector<int64_t>& userIds, const std::string& key, const std::string& frame) override;
  void closeUser(int64_t userId, const std::string& finalFrame) override;
  void closeSessions(const std::vector<int64_t>& sessionIds) override;
  bool isOnline(int64_t userId) const override;
  std::unordered_set<int64_t> onlineAmong(const std::vector<int64_t>& userIds) const override;

 private:
  struct Entry {
    std::string connectionId;
    int64_t sessionId = 0;
    bool closing = false;  // asked to close; still counted until the socket is gone
  };

  // Live connection ids of these users, collected under the lock.
  std::vector<std::string> liveConnections(const std::vector<int64_t>& userIds) const;
  bool onlineLocked(int64_t userId) const;

  ConnectionRegistry& registry_;
  std::size_t maxSocketsPerUser_;
  mutable std::mutex mutex_;
  std::unordered_map<int64_t, std::vector<Entry>> byUser_;
  std::unordered_map<std::string, int64_t> userOfConnection_;
};

}  // namespace murmelo::realtime
