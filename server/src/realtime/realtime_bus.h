// Fan-out of realtime frames to users. The local implementation keeps the sockets of this process; a
// multi-node bus can implement the same interface over a message broker.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "realtime/connection.h"

namespace murmelo::realtime {

struct AttachResult {
  bool admitted = false;     // false: the user already holds the maximum of sockets
  bool firstForUser = false; // the user just came online
};

class RealtimeBus {
 public:
  virtual ~RealtimeBus() = default;

  // Registers an authenticated socket. Older sockets of the same session are closed as replaced
  // (they are dead half-open connections: a client opens a new socket only after losing the old one).
  virtual AttachResult attach(const std::shared_ptr<Connection>& connection, int64_t userId, int64_t sessionId) = 0;
  // Forgets a socket; true when its user has no socket left (went offline).
  virtual bool detach(const std::string& connectionId, int64_t& userId) = 0;

  virtual void sendToUser(int64_t userId, const std::string& frame) = 0;
  // Closes every socket of the user, after sending finalFrame (when not empty) to each.
  virtual void closeUser(int64_t userId, uint16_t code, const std::string& finalFrame) = 0;
  virtual void closeSessions(const std::vector<int64_t>& sessionIds, uint16_t code) = 0;
  virtual bool isOnline(int64_t userId) const = 0;
};

}  // namespace murmelo::realtime
