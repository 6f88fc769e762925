// Reads the frames of one realtime socket: the auth handshake, ping, and the handlers that features
// register by message type. Knows nothing of the network library; the transport calls it in frame order.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "domain/server_settings.h"
#include "domain/session_service.h"
#include "domain/social_service.h"
#include "realtime/connection.h"
#include "realtime/realtime_bus.h"

namespace murmelo::realtime {

struct ConnectionState {
  bool authenticated = false;
  bool closing = false;  // a close was requested; later frames are ignored
  int64_t userId = 0;
  int64_t sessionId = 0;
  int64_t sessionCheckedAt = 0;  // seconds; an open socket re-checks its session now and then
};

class Dispatcher {
 public:
  using FrameHandler =
      std::function<void(const std::shared_ptr<Connection>&, ConnectionState&, const nlohmann::json&)>;

  Dispatcher(SessionService& sessions, SocialService& social, RealtimeBus& bus, const ServerSettings& settings)
      : sessions_(sessions), social_(social), bus_(bus), settings_(settings) {}

  // Message types of signed-in sockets (voice, signalling, ...). Unknown types are ignored.
  void registerHandler(std::string type, FrameHandler handler);

  void onText(const std::shared_ptr<Connection>& connection, ConnectionState& state, std::string_view frame);
  void onBinary(const std::shared_ptr<Connection>& connection, ConnectionState& state);
  void onAuthDeadline(const std::shared_ptr<Connection>& connection, ConnectionState& state);
  void onClosed(const std::shared_ptr<Connection>& connection, ConnectionState& state);

 private:
  void authenticate(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                    const nlohmann::json& message);
  void closeWith(const std::shared_ptr<Connection>& connection, ConnectionState& state, uint16_t code,
                 std::string reason);

  SessionService& sessions_;
  SocialService& social_;
  RealtimeBus& bus_;
  const ServerSettings& settings_;
  std::unordered_map<std::string, FrameHandler> handlers_;
};

}  // namespace murmelo::realtime
