/*
 * Keeps the live realtime connections by id under one mutex, each with its own map of string
 * attributes. Lookups copy the shared_ptr out while locked, and sends, closes and close listeners
 * all run after the lock is released. Because std::mutex is not recursive, this lets a connection
 * or listener call back into the registry. Removing a connection drops its attributes with it.
 */
#include "realtime/connection_registry.h"

namespace murmelo::realtime {

void ConnectionRegistry::add(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex_);
  // Adding an id that is already present replaces the old entry and discards its attributes.
  connections_[connection->id()] = Entry{connection, {}};
}

void ConnectionRegistry::remove(const std::string& connectionId) {
  std::vector<CloseListener> listeners;
  {
    std::lock_guard lock(mutex_);
    // An unknown or already removed id returns here, so listeners hear about each removal once.
    if (connections_.erase(connectionId) == 0) return;
    // Listeners are copied and then run unlocked, in the order they were registered.
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener(connectionId);
}

std::shared_ptr<Connection> ConnectionRegistry::find(const std::string& connectionId) const {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connectionId);
  return it == connections_.end() ? nullptr : it->second.connection;
}

bool ConnectionRegistry::sendTo(const std::string& connectionId, std::string frame) const {
  const auto connection = find(connectionId);
  if (!connection) return false;
  connection->send(std::move(frame));
  return true;
}

bool ConnectionRegistry::closeOne(const std::string& connectionId, uint16_t code, std::string reason) const {
  const auto connection = find(connectionId);
  if (!connection) return false;
  connection->close(code, std::move(reason));
  return true;
}

void ConnectionRegistry::closeAll(uint16_t code, const std::string& reason) const {
  std::vector<std::shared_ptr<Connection>> all;
  {
    std::lock_guard lock(mutex_);
    all.reserve(connections_.size());
    // Snapshot the connections under the lock, then close them unlocked, because close may
    // re-enter the registry.
    for (const auto& [id, entry] : connections_) all.push_back(entry.connection);
  }
  for (const auto& connection : all) connection->close(code, reason);
}

std::size_t ConnectionRegistry::size() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void ConnectionRegistry::onClose(CloseListener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void ConnectionRegistry::setAttribute(const std::string& connectionId, const std::string& key, std::string value) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connectionId);
  // Setting an attribute on an unknown id does nothing.
  if (it != connections_.end()) it->second.attributes[key] = std::move(value);
}

std::optional<std::string> ConnectionRegistry::attribute(const std::string& connectionId,
                                                         const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connectionId);
  // Returns nullopt both for an unknown connection and for a missing key, and callers cannot tell
  // the two apart.
  if (it == connections_.end()) return std::nullopt;
  const auto value = it->second.attributes.find(key);
  if (value == it->second.attributes.end()) return std::nullopt;
  return value->second;
}

void ConnectionRegistry::eraseAttribute(const std::string& connectionId, const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connectionId);
  if (it != connections_.end()) it->second.attributes.erase(key);
}

}  // namespace murmelo::realtime
