// The signalling relay of the voice service: peer to peer, and share announcements to the whole channel;
// never beyond the sender's own voice channel.
#include "domain/clock.h"
#include "domain/signal_payload.h"
#include "domain/voice_service.h"
#include "util/json_io.h"

namespace murmelo {
namespace {

// Connection ids are short; anything longer is not one.
constexpr std::size_t kMaxTargetBytes = 128;
// Far above what a mesh of a few peers negotiates (a few dozen candidates each), low enough that one
// socket cannot flood its channel.
constexpr RateRule kRelayFrames{300, 3};

}  // namespace

std::string VoiceService::relayWindowKey(const std::string& connectionId) { return "voice-relay:" + connectionId; }

std::optional<VoiceSeat> VoiceService::relaySenderLocked(const VoiceCaller& caller) {
  auto seat = rooms_.seatOf(caller.connectionId);
  // Only a seated sender gets a window, and it goes when the socket does (disconnected()).
  if (!seat || !limiter_.allow(relayWindowKey(caller.connectionId), kRelayFrames, nowSeconds())) return std::nullopt;
  return seat;
}

void VoiceService::relay(const VoiceCaller& caller, std::string_view type, const nlohmann::json& message) {
  const auto target = jsonio::stringMember(message, "target");
  if (!target || target->empty() || target->size() > kMaxTargetBytes || *target == caller.connectionId) return;
  const auto payload = message.find("payload");
  if (payload == message.end()) return;
  auto cleaned = signal_payload::clean(type, *payload);
  if (!cleaned) return;

  std::lock_guard lock(mutex_);
  const auto from = relaySenderLocked(caller);
  if (!from) return;
  const auto to = rooms_.seatOf(*target);
  if (!to || from->channelId != to->channelId) return;
  // Identity comes from the server's records, never from the frame.
  nlohmann::json forwarded{{"type", type}, {"from", caller.connectionId}};
  if (type == "offer") {
    forwarded["name"] = from->profile.name;
    forwarded["avatar"] = from->profile.avatar;
  }
  forwarded["payload"] = std::move(*cleaned);
  bus_.sendToConnection(*target, jsonio::dump(forwarded));
}

void VoiceService::announceShare(const VoiceCaller& caller, const nlohmann::json& message) {
  auto share = signal_payload::shareState(message);
  if (!share) return;

  std::lock_guard lock(mutex_);
  const auto from = relaySenderLocked(caller);
  if (!from) return;
  // Identity comes from the server's records, never from the frame.
  nlohmann::json forwarded{{"type", "screen-share-state"},
                           {"from", caller.connectionId},
                           {"name", from->profile.name},
                           {"avatar", from->profile.avatar}};
  forwarded.update(*share);
  const std::string frame = jsonio::dump(forwarded);
  for (const auto& seat : rooms_.occupants(from->channelId)) {
    if (seat.connectionId != caller.connectionId) bus_.sendToConnection(seat.connectionId, frame);
  }
}

}  // namespace murmelo
