// The signalling relay of the voice service: peer to peer, inside one voice channel only.
#include "domain/signal_payload.h"
#include "domain/voice_service.h"
#include "util/json_io.h"

namespace murmelo {
namespace {

// Connection ids are short; anything longer is not one.
constexpr std::size_t kMaxTargetBytes = 128;

}  // namespace

void VoiceService::relay(const VoiceCaller& caller, std::string_view type, const nlohmann::json& message) {
  const auto target = jsonio::stringMember(message, "target");
  if (!target || target->empty() || target->size() > kMaxTargetBytes || *target == caller.connectionId) return;
  const auto payload = message.find("payload");
  if (payload == message.end()) return;
  auto cleaned = signal_payload::clean(type, *payload);
  if (!cleaned) return;

  std::lock_guard lock(mutex_);
  const auto from = rooms_.seatOf(caller.connectionId);
  const auto to = rooms_.seatOf(*target);
  if (!from || !to || from->channelId != to->channelId) return;
  // Identity comes from the server's records, never from the frame.
  nlohmann::json forwarded{{"type", type}, {"from", caller.connectionId}};
  if (type == "offer") {
    forwarded["name"] = from->profile.name;
    forwarded["avatar"] = from->profile.avatar;
  }
  forwarded["payload"] = std::move(*cleaned);
  bus_.sendToConnection(*target, jsonio::dump(forwarded));
}

}  // namespace murmelo
