// Reads the frames of one realtime socket: the auth handshake, ping, and the handlers that features
// register by message type. Knows nothing of the network library; the transport calls it in frame order,
// off its I/O threads (handlers may wait on the store), except for answersInline.
//
// Every call runs inside one boundary: a DomainError becomes the contract's `error` frame, anything else
// is logged once and answered with a generic `error` (or, during the handshake, a transient close), and
// the socket is left either served or closing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/fanout_port.h"
#include "domain/server_settings.h"
#include "domain/session_service.h"
#include "domain/social_service.h"
#include "realtime/connection.h"

namespace murmelo::realtime {

struct ConnectionState {
  bool authenticated = false;
  bool closing = false;  // a close was requested; later frames are ignored
  int64_t userId = 0;
  int64_t sessionId = 0;
  int64_t sessionCheckedAt = 0;  // seconds; an open socket re-checks its session now and then
  std::string address;           // the client's address, for limits per address
};

class Dispatcher {
 public:
  using FrameHandler = std::function<void(const std::shared_ptr<Connection>&, ConnectionState&, const nlohmann::json&)>;
  // Told, on the socket's store strand after its last frame, that a signed-in socket has gone.
  using CloseHandler = std::function<void(const std::string& connectionId, int64_t userId)>;

  Dispatcher(SessionService& sessions, SocialService& social, FanOutPort& fanOut, const ServerSettings& settings)
      : sessions_(sessions), social_(social), fanOut_(fanOut), settings_(settings) {}

  // Message types of signed-in sockets (voice, signalling, ...). Unknown types are ignored.
  void registerHandler(std::string type, FrameHandler handler);
  void registerCloseHandler(CloseHandler handler);

  // Answers frames that need no store work (a ping between session checks) right where they arrive.
  // False: the frame must go through onText.
  [[nodiscard]] bool answersInline(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                                   std::string_view frame) const;
  // A frame whose handler checks a password (a protected voice channel): the transport runs it on the bounded
  // password pool, alone, so it never holds a general worker for an Argon2id run.
  [[nodiscard]] bool hashesPasswords(std::string_view frame) const;
  // The password pool is full: the frame is answered `server_busy` without running.
  void refuseBusy(const std::shared_ptr<Connection>& connection) const;
  void onText(const std::shared_ptr<Connection>& connection, ConnectionState& state, std::string_view frame);
  void onBinary(const std::shared_ptr<Connection>& connection, ConnectionState& state);
  void onAuthDeadline(const std::shared_ptr<Connection>& connection, ConnectionState& state);
  // The socket has gone: its place in the cap and its presence are released at once, on the caller's
  // thread (no store work). Never throws.
  [[nodiscard]] Release releaseNow(const std::shared_ptr<Connection>& connection) noexcept;
  // After every frame handed over before: releases again (a handshake may have finished meanwhile) and
  // tells friends when the user went offline. Never throws.
  void onClosed(const std::shared_ptr<Connection>& connection, ConnectionState& state, Release early) noexcept;

 private:
  void handleText(const std::shared_ptr<Connection>& connection, ConnectionState& state, std::string_view frame);
  void authenticate(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                    const nlohmann::json& message);
  void closeWith(const std::shared_ptr<Connection>& connection, ConnectionState& state, uint16_t code,
                 std::string reason);
  bool sessionCheckDue(const ConnectionState& state) const;

  SessionService& sessions_;
  SocialService& social_;
  FanOutPort& fanOut_;
  const ServerSettings& settings_;
  std::unordered_map<std::string, FrameHandler> handlers_;
  std::vector<CloseHandler> closeHandlers_;
};

}  // namespace murmelo::realtime
