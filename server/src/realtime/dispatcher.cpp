#include "realtime/dispatcher.h"

#include "domain/clock.h"
#include "domain/records.h"
#include "realtime/push_messages.h"
#include "util/crypto.h"
#include "util/json_io.h"

namespace murmelo::realtime {

using nlohmann::json;

void Dispatcher::registerHandler(std::string type, FrameHandler handler) {
  handlers_[std::move(type)] = std::move(handler);
}

void Dispatcher::closeWith(const std::shared_ptr<Connection>& connection, ConnectionState& state, uint16_t code,
                           std::string reason) {
  state.closing = true;
  connection->close(code, std::move(reason));
}

void Dispatcher::onText(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                        std::string_view frame) {
  if (state.closing) return;
  const auto message = jsonio::parse(frame);
  const bool typed = message && message->is_object() && message->contains("type") && (*message)["type"].is_string();
  if (!state.authenticated) {
    // Nothing but one well-formed auth is accepted before the handshake is done.
    if (!typed || (*message)["type"] != "auth") return closeWith(connection, state, close_code::kProtocol, "auth expected");
    return authenticate(connection, state, *message);
  }
  if (!typed) return;  // the client drops malformed frames too; no answer
  const std::string& type = (*message)["type"].get_ref<const std::string&>();
  if (type == "auth") return closeWith(connection, state, close_code::kProtocol, "repeated auth");
  // A socket may outlive its session (expiry); the revocation paths close sockets themselves.
  const int64_t now = nowSeconds();
  if (now - state.sessionCheckedAt >= sessions_.recheckIntervalSeconds()) {
    state.sessionCheckedAt = now;
    if (!sessions_.stillValid(state.sessionId)) {
      connection->send(push::error("unauthorized", "Сессия истекла. Войди в аккаунт снова."));
      return closeWith(connection, state, close_code::kSessionRefused, "session expired");
    }
  }
  if (type == "ping") {
    // Echo ts untouched: the client measures the round trip from it.
    const auto ts = message->find("ts");
    json pong{{"type", "pong"}, {"ts", ts != message->end() && ts->is_number() ? *ts : json(0)}};
    connection->send(jsonio::dump(pong));
    return;
  }
  const auto handler = handlers_.find(type);
  if (handler != handlers_.end()) handler->second(connection, state, *message);
}

void Dispatcher::authenticate(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                              const json& message) {
  const auto key = message.find("serverKey");
  const auto token = message.find("sessionToken");
  if (key == message.end() || !key->is_string() || token == message.end() || !token->is_string()) {
    return closeWith(connection, state, close_code::kProtocol, "auth fields missing");
  }
  if (!crypto::constantTimeEquals(key->get_ref<const std::string&>(), settings_.serverKey)) {
    return closeWith(connection, state, close_code::kBadServerKey, "bad server key");
  }
  auto caller = sessions_.authenticate(token->get_ref<const std::string&>());
  if (!caller) {
    connection->send(push::error("unauthorized", "Сессия истекла. Войди в аккаунт снова."));
    return closeWith(connection, state, close_code::kSessionRefused, "session refused");
  }
  if (caller->user.mustChangePassword) {
    connection->send(push::error("password_change_required", "Сначала измени временный пароль"));
    return closeWith(connection, state, close_code::kNotAdmitted, "password change required");
  }
  const AttachResult attached = bus_.attach(connection, caller->user.id, caller->sessionId);
  if (!attached.admitted) {
    // Transient for the client: it retries later, by which time a stale socket has usually gone.
    return closeWith(connection, state, close_code::kTryAgainLater, "too many connections");
  }
  state.authenticated = true;
  state.userId = caller->user.id;
  state.sessionId = caller->sessionId;
  state.sessionCheckedAt = nowSeconds();
  const UserRow& user = caller->user;
  json welcome{{"type", "welcome"},
               {"self", {{"id", connection->id()}, {"name", user.nickname}, {"avatar", user.avatar}}},
               {"account", records::account(user)}};
  connection->send(jsonio::dump(welcome));
  if (attached.firstForUser) social_.announcePresence(user.id);
}

void Dispatcher::onBinary(const std::shared_ptr<Connection>& connection, ConnectionState& state) {
  if (state.closing) return;
  closeWith(connection, state,
            state.authenticated ? close_code::kUnsupportedData : close_code::kProtocol, "text frames only");
}

void Dispatcher::onAuthDeadline(const std::shared_ptr<Connection>& connection, ConnectionState& state) {
  if (state.authenticated || state.closing) return;
  closeWith(connection, state, close_code::kProtocol, "auth timeout");
}

void Dispatcher::onClosed(const std::shared_ptr<Connection>& connection, ConnectionState& state) {
  state.closing = true;
  if (!state.authenticated) return;
  int64_t userId = 0;
  if (bus_.detach(connection->id(), userId)) social_.announcePresence(userId);
}

}  // namespace murmelo::realtime
