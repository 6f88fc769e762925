// What the domain needs of the realtime side: pushes to users, presence, and the per-user socket cap.
// Narrow on purpose: a multi-process deployment implements it over a broker (see server/README.md),
// while the connections themselves stay in each process's registry.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace murmelo {

struct Admission {
  bool admitted = false;      // false: the user already holds the maximum of sockets
  bool firstForUser = false;  // the user just came online
};

struct Release {
  int64_t userId = 0;        // 0: the connection was not admitted
  bool lastForUser = false;  // the user just went offline
};

class FanOutPort {
 public:
  virtual ~FanOutPort() = default;

  // Counts an authenticated socket against its user's cap. Older sockets of the same session are closed as
  // replaced (they are dead half-open connections: a client opens a new socket only after losing the old one).
  [[nodiscard]] virtual Admission admit(int64_t userId, int64_t sessionId, const std::string& connectionId) = 0;
  // Forgets a socket; safe to call for one that was never admitted.
  [[nodiscard]] virtual Release release(const std::string& connectionId) = 0;

  virtual void sendToUser(int64_t userId, const std::string& frame) = 0;
  virtual void sendToUsers(const std::vector<int64_t>& userIds, const std::string& frame) = 0;
  // To one socket, addressed by its connection id; false when it is gone (or closing).
  virtual bool sendToConnection(const std::string& connectionId, const std::string& frame) = 0;
  // Like sendToUsers, but each socket gets at most one frame per key inside a short window; held frames
  // are sent when it ends (the latest wins). For pushes that only say "reload".
  virtual void sendCoalesced(const std::vector<int64_t>& userIds, const std::string& key, const std::string& frame) = 0;
  // Ends the sessions' sockets with the "session refused" close, after finalFrame when not empty.
  virtual void closeUser(int64_t userId, const std::string& finalFrame) = 0;
  virtual void closeSessions(const std::vector<int64_t>& sessionIds) = 0;

  [[nodiscard]] virtual bool isOnline(int64_t userId) const = 0;
  // The subset of userIds with at least one live socket, in one call.
  [[nodiscard]] virtual std::unordered_set<int64_t> onlineAmong(const std::vector<int64_t>& userIds) const = 0;
};

}  // namespace murmelo
