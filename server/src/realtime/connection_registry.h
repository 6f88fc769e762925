// The sockets of this process, by connection id: send to one, close one or all, per-connection
// attributes (voice state and the like) and listeners told when a connection goes away. Thread-safe.
// Purely local: other processes never address these objects directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "realtime/connection.h"

namespace murmelo::realtime {

class ConnectionRegistry {
 public:
  using CloseListener = std::function<void(const std::string& connectionId)>;

  void add(const std::shared_ptr<Connection>& connection);
  // Forgets the connection and its attributes, then tells the close listeners.
  void remove(const std::string& connectionId);

  [[nodiscard]] std::shared_ptr<Connection> find(const std::string& connectionId) const;
  // False when the connection is not (or no longer) here.
  bool sendTo(const std::string& connectionId, std::string frame) const;
  bool closeOne(const std::string& connectionId, uint16_t code, std::string reason) const;
  void closeAll(uint16_t code, const std::string& reason) const;
  [[nodiscard]] std::size_t size() const;

  // Listeners run on the thread that removes the connection; register them at start-up.
  void onClose(CloseListener listener);

  void setAttribute(const std::string& connectionId, const std::string& key, std::string value);
  [[nodiscard]] std::optional<std::string> attribute(const std::string& connectionId, const std::string& key) const;
  void eraseAttribute(const std::string& connectionId, const std::string& key);

 private:
  struct Entry {
    std::shared_ptr<Connection> connection;
    std::unordered_map<std::string, std::string> attributes;
  };

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> connections_;
  std::vector<CloseListener> listeners_;
};

}  // namespace murmelo::realtime
