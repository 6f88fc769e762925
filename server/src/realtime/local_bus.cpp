/*
 * Keeps this process's Connection objects per user, each with its session id and a closing flag,
 * plus a map from connection id to user that lets detach find the right list. attach enforces the
 * per-user cap and replaces sockets of the same session. The other methods read or mark entries
 * under the single mutex. Targets are chosen under the lock, but send and close are called only
 * after it is released, so no Connection call runs while the mutex is held. A closing entry gets
 * no frames and does not count as online, yet stays until detach removes it.
 */
#include "realtime/local_bus.h"

#include <algorithm>

namespace murmelo::realtime {

AttachResult LocalBus::attach(const std::shared_ptr<Connection>& connection, int64_t userId, int64_t sessionId) {
  std::vector<std::shared_ptr<Connection>> replaced;
  AttachResult result;
  {
    std::lock_guard lock(mutex_);
    // operator[] creates an empty list for a new user; the refusal path erases it again, so no
    // empty list is left behind.
    auto& entries = byUser_[userId];
    std::size_t live = 0;
    bool wasOnline = false;
    for (Entry& e : entries) {
      if (e.closing) continue;
      wasOnline = true;
      // A live socket of the same session is marked for replacement and not counted, so a session
      // that reconnects is measured only against its user's other sessions.
      if (e.sessionId == sessionId) {
        e.closing = true;
        replaced.push_back(e.connection);
      } else {
        ++live;
      }
    }
    // Example: with a cap of 3 and three live sockets of other sessions, the newcomer is refused,
    // and any same-session socket just marked gets its flag back.
    if (live >= maxSocketsPerUser_) {
      // Undo: the replaced sockets stay, the newcomer is refused.
      for (Entry& e : entries) {
        if (std::find(replaced.begin(), replaced.end(), e.connection) != replaced.end()) e.closing = false;
      }
      if (entries.empty()) byUser_.erase(userId);
      return result;
    }
    entries.push_back(Entry{connection, sessionId, false});
    userOfConnection_[connection->id()] = userId;
    result.admitted = true;
    // A replaced socket counts as online, so replacing a session's socket is not a first arrival.
    result.firstForUser = !wasOnline;
  }
  // The replaced sockets are closed outside the lock; their entries remain until detach.
  for (auto& old : replaced) old->close(close_code::kReplaced, "replaced");
  return result;
}

// Returns true only when the removed socket was the user's last entry, closing ones included;
// userId is written whenever the id was known.
bool LocalBus::detach(const std::string& connectionId, int64_t& userId) {
  std::lock_guard lock(mutex_);
  const auto it = userOfConnection_.find(connectionId);
  if (it == userOfConnection_.end()) return false;
  userId = it->second;
  userOfConnection_.erase(it);
  auto& entries = byUser_[userId];
  std::erase_if(entries, [&](const Entry& e) { return e.connection->id() == connectionId; });
  if (!entries.empty()) return false;
  byUser_.erase(userId);
  return true;
}

void LocalBus::sendToUser(int64_t userId, const std::string& frame) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    const auto it = byUser_.find(userId);
    if (it == byUser_.end()) return;
    for (const Entry& e : it->second) {
      if (!e.closing) targets.push_back(e.connection);
    }
  }
  for (auto& c : targets) c->send(frame);
}

void LocalBus::closeUser(int64_t userId, uint16_t code, const std::string& finalFrame) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    const auto it = byUser_.find(userId);
    if (it == byUser_.end()) return;
    for (Entry& e : it->second) {
      if (e.closing) continue;
      e.closing = true;
      targets.push_back(e.connection);
    }
  }
  for (auto& c : targets) {
    // An empty finalFrame means the socket closes without a last message.
    if (!finalFrame.empty()) c->send(finalFrame);
    c->close(code, "");
  }
}

void LocalBus::closeSessions(const std::vector<int64_t>& sessionIds, uint16_t code) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& [user, entries] : byUser_) {
      for (Entry& e : entries) {
        if (e.closing) continue;
        if (std::find(sessionIds.begin(), sessionIds.end(), e.sessionId) == sessionIds.end()) continue;
        e.closing = true;
        targets.push_back(e.connection);
      }
    }
  }
  for (auto& c : targets) c->close(code, "");
}

bool LocalBus::isOnline(int64_t userId) const {
  std::lock_guard lock(mutex_);
  const auto it = byUser_.find(userId);
  if (it == byUser_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [](const Entry& e) { return !e.closing; });
}

}  // namespace murmelo::realtime
