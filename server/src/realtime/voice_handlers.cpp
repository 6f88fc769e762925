/*
 * Routes voice frames to VoiceService. Each handler first builds a VoiceCaller from the socket's
 * id and the signed-in user's id and address, then passes the raw message on unchanged. Closing a
 * socket tells the service that connection is gone.
 */
#include "realtime/voice_handlers.h"

namespace murmelo::realtime {

void registerVoiceHandlers(Dispatcher& dispatcher, VoiceService& voice) {
  // Captures nothing, so each handler copies it freely.
  const auto caller = [](const std::shared_ptr<Connection>& connection, const ConnectionState& state) {
    return VoiceCaller{connection->id(), state.userId, state.address};
  };
  // voice is captured by reference in every handler, so the service must outlive the dispatcher's
  // handlers.
  dispatcher.registerHandler("switch-voice-channel",
                             [&voice, caller](const auto& connection, auto& state, const nlohmann::json& message) {
                               voice.switchChannel(caller(connection, state), message);
                             });
  dispatcher.registerHandler("kick-voice-user",
                             [&voice, caller](const auto& connection, auto& state, const nlohmann::json& message) {
                               voice.kick(caller(connection, state), message);
                             });
  // The three signalling types share one relay path. type is captured so the service learns which
  // of them arrived; the pointers name string literals, which live for the whole program.
  for (const char* type : {"offer", "answer", "ice-candidate"}) {
    dispatcher.registerHandler(
        type, [&voice, caller, type](const auto& connection, auto& state, const nlohmann::json& message) {
          voice.relay(caller(connection, state), type, message);
        });
  }
  dispatcher.registerHandler("screen-share-state",
                             [&voice, caller](const auto& connection, auto& state, const nlohmann::json& message) {
                               voice.announceShare(caller(connection, state), message);
                             });
  dispatcher.registerCloseHandler(
      [&voice](const std::string& connectionId, int64_t /*userId*/) { voice.disconnected(connectionId); });
}

}  // namespace murmelo::realtime
