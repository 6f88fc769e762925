/*
 * Tracks the connection ids admitted in this process, per user, each with its session and a
 * closing flag, and reaches sockets only by id through the ConnectionRegistry. admit applies the
 * per-user cap and replaces sockets of the same session, and release forgets one id and reports
 * whether it was the user's last. Sends and closes choose their targets under the mutex and call
 * the registry after unlocking, so an id the registry has already dropped only makes sendTo or
 * closeOne return false. Closing entries get no frames and do not count as online, but they stay
 * until release.
 */
#include "realtime/local_fanout.h"

#include <algorithm>

namespace murmelo::realtime {

Admission LocalFanOut::admit(int64_t userId, int64_t sessionId, const std::string& connectionId) {
  std::vector<std::string> replaced;
  Admission result;
  {
    std::lock_guard lock(mutex_);
    auto& entries = byUser_[userId];
    std::size_t live = 0;
    bool wasOnline = false;
    for (const Entry& e : entries) {
      if (e.closing) continue;
      wasOnline = true;
      // Example: with a cap of 2 and live sockets of sessions A and B, a new socket of A counts 1
      // and is admitted, replacing the old A; a socket of C counts 2 and is refused.
      if (e.sessionId != sessionId) ++live;
    }
    if (live >= maxSocketsPerUser_) {
      // The cap is checked before anything is marked, so a refusal only has to drop the empty list
      // that operator[] may have created.
      if (entries.empty()) byUser_.erase(userId);
      return result;
    }
    for (Entry& e : entries) {
      if (!e.closing && e.sessionId == sessionId) {
        e.closing = true;
        replaced.push_back(e.connectionId);
      }
    }
    entries.push_back(Entry{connectionId, sessionId, false});
    userOfConnection_[connectionId] = userId;
    result.admitted = true;
    result.firstForUser = !wasOnline;
  }
  // Replaced sockets are closed through the registry after unlocking; their entries stay until
  // release is called for them.
  for (const auto& old : replaced) registry_.closeOne(old, close_code::kReplaced, "replaced");
  return result;
}

Release LocalFanOut::release(const std::string& connectionId) {
  std::lock_guard lock(mutex_);
  Release result;
  const auto it = userOfConnection_.find(connectionId);
  // An unknown or already released id returns a default Release, so a second release for one
  // socket reports nothing.
  if (it == userOfConnection_.end()) return result;
  result.userId = it->second;
  userOfConnection_.erase(it);
  auto& entries = byUser_[result.userId];
  std::erase_if(entries, [&](const Entry& e) { return e.connectionId == connectionId; });
  // Sockets being closed stop counting for isOnline at once, but the offline push waits for the last one,
  // so a user whose sockets all close announces it once.
  result.lastForUser = entries.empty();
  // Erasing the user's key keeps isOnline and the send paths from finding an empty list.
  if (entries.empty()) byUser_.erase(result.userId);
  return result;
}

std::vector<std::string> LocalFanOut::liveConnections(const std::vector<int64_t>& userIds) const {
  std::vector<std::string> targets;
  std::lock_guard lock(mutex_);
  for (const int64_t userId : userIds) {
    const auto it = byUser_.find(userId);
    if (it == byUser_.end()) continue;
    for (const Entry& e : it->second) {
      if (!e.closing) targets.push_back(e.connectionId);
    }
  }
  return targets;
}

// Goes through the same lock-then-send path as the list form.
void LocalFanOut::sendToUser(int64_t userId, const std::string& frame) { sendToUsers({userId}, frame); }

void LocalFanOut::sendToUsers(const std::vector<int64_t>& userIds, const std::string& frame) {
  for (const auto& id : liveConnections(userIds)) registry_.sendTo(id, frame);
}

bool LocalFanOut::sendToConnection(const std::string& connectionId, const std::string& frame) {
  {
    std::lock_guard lock(mutex_);
    const auto user = userOfConnection_.find(connectionId);
    if (user == userOfConnection_.end()) return false;
    const auto& entries = byUser_[user->second];
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.connectionId == connectionId; });
    // Sends only to an admitted socket that is not closing; a socket the registry holds but this
    // port never admitted gets nothing.
    if (entry == entries.end() || entry->closing) return false;
  }
  return registry_.sendTo(connectionId, frame);
}

void LocalFanOut::sendCoalesced(const std::vector<int64_t>& userIds, const std::string& key, const std::string& frame) {
  for (const auto& id : liveConnections(userIds)) {
    // Each id is looked up in the registry again, so a socket removed between the two steps is
    // skipped; coalescing by key is left to the Connection.
    if (const auto connection = registry_.find(id)) connection->sendCoalesced(key, frame);
  }
}

void LocalFanOut::closeUser(int64_t userId, const std::string& finalFrame) {
  std::vector<std::string> targets;
  {
    std::lock_guard lock(mutex_);
    const auto it = byUser_.find(userId);
    if (it == byUser_.end()) return;
    for (Entry& e : it->second) {
      if (e.closing) continue;
      e.closing = true;
      targets.push_back(e.connectionId);
    }
  }
  for (const auto& id : targets) {
    if (!finalFrame.empty()) registry_.sendTo(id, finalFrame);
    // Every socket closes with kSessionRefused; an empty finalFrame skips the last message.
    registry_.closeOne(id, close_code::kSessionRefused, "");
  }
}

// Entries are indexed by user, so finding sessions means scanning every user's list.
void LocalFanOut::closeSessions(const std::vector<int64_t>& sessionIds) {
  std::vector<std::string> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& [user, entries] : byUser_) {
      for (Entry& e : entries) {
        if (e.closing) continue;
        if (std::find(sessionIds.begin(), sessionIds.end(), e.sessionId) == sessionIds.end()) continue;
        e.closing = true;
        targets.push_back(e.connectionId);
      }
    }
  }
  for (const auto& id : targets) registry_.closeOne(id, close_code::kSessionRefused, "");
}

// The caller must hold mutex_; onlineAmong uses this to answer a whole list under one lock.
bool LocalFanOut::onlineLocked(int64_t userId) const {
  const auto it = byUser_.find(userId);
  if (it == byUser_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [](const Entry& e) { return !e.closing; });
}

bool LocalFanOut::isOnline(int64_t userId) const {
  std::lock_guard lock(mutex_);
  return onlineLocked(userId);
}

std::unordered_set<int64_t> LocalFanOut::onlineAmong(const std::vector<int64_t>& userIds) const {
  std::unordered_set<int64_t> online;
  std::lock_guard lock(mutex_);
  for (const int64_t userId : userIds) {
    if (onlineLocked(userId)) online.insert(userId);
  }
  return online;
}

}  // namespace murmelo::realtime
