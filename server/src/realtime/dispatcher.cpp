/*
 * Routes the text frames of one socket through a fixed path. Before sign-in only an auth frame is
 * accepted. authenticate then checks the server key, resolves the session and asks the fan-out
 * port for admission, and only after that marks the ConnectionState authenticated and sends
 * welcome. After sign-in, handleText re-validates the session at most once per recheck interval,
 * answers ping itself and hands every other type to the registered handler map. onText wraps
 * handleText so that every failure ends in an error frame or in closeWith. On disconnect,
 * releaseNow frees the fan-out place at once, and onClosed later runs the close handlers, releases
 * again and announces presence.
 */
#include "realtime/dispatcher.h"

#include <exception>

#include "domain/clock.h"
#include "domain/domain_error.h"
#include "domain/push_frames.h"
#include "domain/user_records.h"
#include "util/crypto.h"
#include "util/json_io.h"
#include "util/log.h"

namespace murmelo::realtime {

using nlohmann::json;

namespace {

// One text for every expired or refused session: onText sends it on any Unauthorized error, and
// handleText and authenticate put it in the DomainError they throw.
constexpr std::string_view kSessionExpired = "Сессия истекла. Войди в аккаунт снова.";

// Gives the wire code for a DomainError that carries no code of its own.
std::string_view errorCodeFor(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Invalid: return "bad_request";
    case ErrorKind::Unauthorized: return "unauthorized";
    case ErrorKind::Forbidden: return "forbidden";
    case ErrorKind::NotFound: return "not_found";
    case ErrorKind::Conflict: return "conflict";
    case ErrorKind::TooLarge: return "too_large";
    case ErrorKind::RateLimited: return "rate_limited";
    case ErrorKind::Unavailable: return "server_busy";
  }
  // Reached for any kind the switch does not list.
  return "server_error";
}

// The frame's type when it is a JSON object with a text `type`.
const std::string* frameType(const std::optional<json>& message) {
  // A missing parse result, an array or a scalar all yield null, so callers treat them as
  // malformed.
  if (!message || !message->is_object()) return nullptr;
  const auto type = message->find("type");
  if (type == message->end() || !type->is_string()) return nullptr;
  // Points into the parsed message, so it is valid only while that optional lives; every caller
  // uses it within the same scope.
  return &type->get_ref<const std::string&>();
}

json pong(const json& ping) {
  // Echo ts untouched: the client measures the round trip from it.
  const auto ts = ping.find("ts");
  // A missing or non-numeric ts becomes 0: {"type":"ping"} and {"type":"ping","ts":"x"} are both
  // answered {"type":"pong","ts":0}.
  return json{{"type", "pong"}, {"ts", ts != ping.end() && ts->is_number() ? *ts : json(0)}};
}

}  // namespace

void Dispatcher::registerHandler(std::string type, FrameHandler handler) {
  // Assigning through operator[] means a type registered twice keeps only the later handler.
  handlers_[std::move(type)] = std::move(handler);
}

// Handlers run in onClosed in the order they were registered here.
void Dispatcher::registerCloseHandler(CloseHandler handler) { closeHandlers_.push_back(std::move(handler)); }

void Dispatcher::closeWith(const std::shared_ptr<Connection>& connection, ConnectionState& state, uint16_t code,
                           std::string reason) {
  // closing is set before the close call, so onText, onBinary and onAuthDeadline, which all return
  // early on it, ignore anything that arrives while the close is under way.
  state.closing = true;
  connection->close(code, std::move(reason));
}

bool Dispatcher::sessionCheckDue(const ConnectionState& state) const {
  // Example: checked at 1000 with a 60-second interval, a frame at 1059 skips the check and one at
  // 1060 makes it.
  return nowSeconds() - state.sessionCheckedAt >= sessions_.recheckIntervalSeconds();
}

bool Dispatcher::answersInline(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                               std::string_view frame) const {
  // Declines every case that needs the store or special treatment: an unauthenticated socket must
  // go through auth, a closing one must be ignored, and a due session check needs the store. All
  // three fall back to onText.
  if (!state.authenticated || state.closing || sessionCheckDue(state)) return false;
  const auto message = jsonio::parse(frame);
  const std::string* type = frameType(message);
  if (!type || *type != "ping") return false;
  // The same reply handleText gives, so the client cannot tell which path answered.
  connection->send(jsonio::dump(pong(*message)));
  return true;
}

bool Dispatcher::hashesPasswords(std::string_view frame) const {
  const auto message = jsonio::parse(frame);
  const std::string* type = frameType(message);
  if (!type || *type != "switch-voice-channel") return false;
  const auto password = jsonio::stringMember(*message, "password");
  // Only a switch-voice-channel frame with a non-empty password qualifies; without a password the
  // frame takes the normal path.
  return password && !password->empty();
}

void Dispatcher::refuseBusy(const std::shared_ptr<Connection>& connection) const {
  // Sends an error frame only; the socket stays open and its state is untouched.
  connection->send(push::error("server_busy", "Сервер перегружен, попробуй через несколько секунд"));
}

void Dispatcher::onText(const std::shared_ptr<Connection>& connection, ConnectionState& state, std::string_view frame) {
  if (state.closing) return;
  try {
    handleText(connection, state, frame);
  } catch (const DomainError& e) {
    // An Unauthorized error, whether from the periodic check or from authenticate, is answered and
    // then ends the socket with kSessionRefused instead of leaving it open.
    if (e.kind == ErrorKind::Unauthorized) {
      connection->send(push::error("unauthorized", kSessionExpired));
      return closeWith(connection, state, close_code::kSessionRefused, "session refused");
    }
    // Other domain errors keep the socket open, and the error's own code wins over the mapping: a
    // Conflict with an empty code goes out as conflict.
    connection->send(push::error(e.code.empty() ? errorCodeFor(e.kind) : std::string_view(e.code), e.detail));
  } catch (const std::exception& e) {
    log::error("realtime_frame_failed", {{"error", e.what()}});
    // Before sign-in there is nothing to keep serving, so the handshake socket is closed; a
    // signed-in socket gets a generic error and stays open.
    if (!state.authenticated) {
      // Transient for the client: it reconnects and tries again.
      return closeWith(connection, state, close_code::kInternalError, "server error");
    }
    connection->send(push::error("server_error", "Ошибка сервера. Попробуй ещё раз."));
  } catch (...) {
    log::error("realtime_frame_failed", {{"error", "unknown exception"}});
    // An exception not derived from std::exception closes even a signed-in socket.
    closeWith(connection, state, close_code::kInternalError, "server error");
  }
}

void Dispatcher::handleText(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                            std::string_view frame) {
  const auto message = jsonio::parse(frame);
  const std::string* type = frameType(message);
  if (!state.authenticated) {
    // Nothing but one well-formed auth is accepted before the handshake is done.
    if (!type || *type != "auth") return closeWith(connection, state, close_code::kProtocol, "auth expected");
    return authenticate(connection, state, *message);
  }
  if (!type) return;  // the client drops malformed frames too; no answer
  if (*type == "auth") return closeWith(connection, state, close_code::kProtocol, "repeated auth");
  // A socket may outlive its session (expiry); the revocation paths close sockets themselves.
  if (sessionCheckDue(state)) {
    // The time is stored before the lookup, so even when stillValid throws, the next check waits a
    // full interval.
    state.sessionCheckedAt = nowSeconds();
    if (!sessions_.stillValid(state.sessionId))
      throw DomainError(ErrorKind::Unauthorized, std::string(kSessionExpired));
  }
  // Ping is answered only after the check, so a ping that arrives when a check is due also
  // re-validates the session; answersInline declines exactly those pings.
  if (*type == "ping") return connection->send(jsonio::dump(pong(*message)));
  const auto handler = handlers_.find(*type);
  // A type with no registered handler is dropped without an answer.
  if (handler != handlers_.end()) handler->second(connection, state, *message);
}

void Dispatcher::authenticate(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                              const json& message) {
  const auto key = message.find("serverKey");
  const auto token = message.find("sessionToken");
  // A field of the wrong type closes the socket with kProtocol just as an absent one does.
  if (key == message.end() || !key->is_string() || token == message.end() || !token->is_string()) {
    return closeWith(connection, state, close_code::kProtocol, "auth fields missing");
  }
  // Compared in constant time, so how long a mismatch takes does not depend on how many leading
  // characters agree.
  if (!crypto::constantTimeEquals(key->get_ref<const std::string&>(), settings_.serverKey)) {
    return closeWith(connection, state, close_code::kBadServerKey, "bad server key");
  }
  auto caller = sessions_.authenticate(token->get_ref<const std::string&>());
  // onText turns this into the expired-session error and a kSessionRefused close.
  if (!caller) throw DomainError(ErrorKind::Unauthorized, std::string(kSessionExpired));
  // Checked before admit, so a user with a temporary password takes no fan-out place and stays
  // unauthenticated.
  if (caller->user.mustChangePassword) {
    connection->send(push::error("password_change_required", "Сначала измени временный пароль"));
    return closeWith(connection, state, close_code::kNotAdmitted, "password change required");
  }
  const Admission admission = fanOut_.admit(caller->user.id, caller->sessionId, connection->id());
  if (!admission.admitted) {
    // Transient for the client: it retries later, by which time a stale socket has usually gone.
    return closeWith(connection, state, close_code::kTryAgainLater, "too many connections");
  }
  // State is filled only after admission succeeds, so a refused handshake leaves authenticated
  // false and onClosed skips all cleanup for it.
  state.authenticated = true;
  state.userId = caller->user.id;
  state.sessionId = caller->sessionId;
  // Starts the recheck interval at sign-in.
  state.sessionCheckedAt = nowSeconds();
  const UserRow& user = caller->user;
  json welcome{{"type", "welcome"},
               {"self", {{"id", connection->id()}, {"name", user.nickname}, {"avatar", user.avatar}}},
               {"account", user_records::account(user)}};
  connection->send(jsonio::dump(welcome));
  // Presence is announced only for the user's first live socket, so a second socket of a user
  // already online does not announce again.
  if (admission.firstForUser) social_.announcePresence(user.id);
}

void Dispatcher::onBinary(const std::shared_ptr<Connection>& connection, ConnectionState& state) {
  if (state.closing) return;
  // A binary frame is a protocol breach before sign-in and unsupported data after it; either way
  // the socket closes.
  closeWith(connection, state, state.authenticated ? close_code::kUnsupportedData : close_code::kProtocol,
            "text frames only");
}

void Dispatcher::onAuthDeadline(const std::shared_ptr<Connection>& connection, ConnectionState& state) {
  // A timer that fires after sign-in or after a close request does nothing.
  if (state.authenticated || state.closing) return;
  closeWith(connection, state, close_code::kProtocol, "auth timeout");
}

// Any failure is logged and turned into a default Release, so the transport's thread never sees an
// exception.
Release Dispatcher::releaseNow(const std::shared_ptr<Connection>& connection) noexcept {
  try {
    return fanOut_.release(connection->id());
  } catch (const std::exception& e) {
    log::error("realtime_release_failed", {{"error", e.what()}});
  } catch (...) {
    log::error("realtime_release_failed", {{"error", "unknown exception"}});
  }
  return {};
}

void Dispatcher::onClosed(const std::shared_ptr<Connection>& connection, ConnectionState& state,
                          Release early) noexcept {
  // Marks closing first, so any frame still queued behind this call is ignored.
  state.closing = true;
  if (!state.authenticated) return;
  // Cleared so that a second onClosed on the same state finds it unauthenticated and returns at
  // once.
  state.authenticated = false;
  for (const auto& handler : closeHandlers_) {
    // Each handler cleans up on its own; one failing must not keep the others from running.
    try {
      handler(connection->id(), state.userId);
    } catch (const std::exception& e) {
      log::error("realtime_close_handler_failed", {{"error", e.what()}});
    } catch (...) {
      log::error("realtime_close_handler_failed", {{"error", "unknown exception"}});
    }
  }
  try {
    // A second release catches a handshake that finished after releaseNow ran. For an id already
    // released, LocalFanOut returns a default Release, so nothing is announced for it.
    const Release late = fanOut_.release(connection->id());
    // The push is only a courtesy to friends; the cap and presence are already released.
    if (early.lastForUser) social_.announcePresence(early.userId);
    // Either release can be the one that emptied the user's list, so both results are checked.
    if (late.lastForUser) social_.announcePresence(late.userId);
  } catch (const std::exception& e) {
    log::error("realtime_close_cleanup_failed", {{"error", e.what()}});
  } catch (...) {
    log::error("realtime_close_cleanup_failed", {{"error", "unknown exception"}});
  }
}

}  // namespace murmelo::realtime
