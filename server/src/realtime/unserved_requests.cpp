/*
 * Answers each refused request type with a fixed error frame that is built once at registration,
 * so every later request of that type only sends the stored copy.
 */
#include "realtime/unserved_requests.h"

#include <string>

#include "domain/push_frames.h"

namespace murmelo::realtime {
namespace {

struct Refusal {
  const char* type;
  const char* code;
  const char* message;
};

constexpr const char* kRoomsGone = "Комнаты больше не поддерживаются";
constexpr const char* kNoMusicBot = "Музыкальный бот на этом сервере недоступен";

// Types that share a refusal repeat its code and message. An entry added here is registered and
// answered by the loop below with no other change.
constexpr Refusal kRefusals[] = {
    {"switch-room", "rooms_unavailable", kRoomsGone},
    {"create-room", "rooms_unavailable", kRoomsGone},
    {"delete-room", "rooms_unavailable", kRoomsGone},
    {"music-bot-add", "music_bot_unavailable", kNoMusicBot},
    {"music-bot-control", "music_bot_unavailable", kNoMusicBot},
};

}  // namespace

void registerUnservedRequests(Dispatcher& dispatcher) {
  for (const Refusal& refusal : kRefusals) {
    const std::string frame = push::error(refusal.code, refusal.message);
    dispatcher.registerHandler(refusal.type, [frame](const auto& connection, auto& /*state*/,
                                                     const nlohmann::json& /*message*/) { connection->send(frame); });
  }
}

}  // namespace murmelo::realtime
