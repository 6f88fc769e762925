// Voice channels: entering, switching and leaving them, kicks, and the relay of peer signalling between
// the connections of one channel. Membership changes and relays are serialised, so a relay always sees
// the membership as of its arrival and nobody is told of a peer that has already gone.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/fanout_port.h"
#include "domain/voice_rooms.h"
#include "store/guild_store.h"
#include "store/store.h"
#include "util/rate_limiter.h"

namespace murmelo {

// Where the socket sending a voice frame comes from.
struct VoiceCaller {
  std::string connectionId;
  int64_t userId = 0;
  std::string address;  // the client's address, for limits per address
};

// Who is in which voice channel of some guilds, for the social snapshot.
struct GuildVoicePresence {
  std::unordered_map<int64_t, int> usersInChannel;      // channel id -> people in it
  std::unordered_map<int64_t, int64_t> channelOfUser;   // user id -> the voice channel they are in
  std::unordered_map<int64_t, int64_t> guildOfChannel;  // voice channel id -> its guild

  // The member's voice channel when it belongs to this guild, else 0: other guilds learn nothing.
  [[nodiscard]] int64_t channelOf(int64_t guildId, int64_t userId) const {
    const auto channel = channelOfUser.find(userId);
    if (channel == channelOfUser.end()) return 0;
    const auto guild = guildOfChannel.find(channel->second);
    return guild != guildOfChannel.end() && guild->second == guildId ? channel->second : 0;
  }
};

class VoiceService {
 public:
  VoiceService(Store& store, GuildStore& guilds, VoiceRooms& rooms, FanOutPort& bus, RateLimiter& limiter)
      : store_(store), guilds_(guilds), rooms_(rooms), bus_(bus), limiter_(limiter) {}

  // `switch-voice-channel`: answers the caller with `voice-switched`, or throws the refusal.
  void switchChannel(const VoiceCaller& caller, const nlohmann::json& message);
  // `kick-voice-user`: answers the kicker with `voice-kick-ok`, or throws the refusal.
  void kick(const VoiceCaller& caller, const nlohmann::json& message);
  // `offer`, `answer`, `ice-candidate`: forwarded to the named connection of the caller's channel; anything
  // else is dropped without an answer (a candidate for a peer who just left is normal).
  void relay(const VoiceCaller& caller, std::string_view type, const nlohmann::json& message);
  // `screen-share-state`: forwarded to every other connection of the caller's channel. The server keeps no
  // share state; the sharer announces again when someone joins. A malformed one, or one from outside voice,
  // is dropped without an answer.
  void announceShare(const VoiceCaller& caller, const nlohmann::json& message);
  // The socket has gone: it leaves its channel at once.
  void disconnected(const std::string& connectionId);
  // A guild, a channel or a membership went away: whoever sat there leaves voice. The one who did it
  // gets `voice-switched` with no channel, everybody else `voice-kicked` with the reason. Call it
  // before announcing the change (whose push also tells the guild of the voice change), so the client
  // never sees the channel vanish while it is still in it.
  void evictGuild(int64_t guildId, int64_t actorId, std::string_view reason);
  void evictChannel(int64_t channelId, int64_t actorId, std::string_view reason);
  void evictMember(int64_t guildId, int64_t userId);
  // The user's name, avatar or activity changed: their channel mates get `peer-profile`.
  void profileChanged(const UserRow& user);

  [[nodiscard]] GuildVoicePresence presenceOf(const std::vector<ChannelRow>& channels) const;
  // Whether the user sits in a voice channel now, on any device: relay credentials go only to them.
  [[nodiscard]] bool isSeated(int64_t userId) const;

 private:
  void leave(const VoiceCaller& caller);
  // Takes the connection out of its channel and tells the rest; the guild it left, if any. Under mutex_.
  std::optional<int64_t> vacateLocked(const std::string& connectionId);
  // Other connections of the user leave voice: one voice channel per user.
  std::vector<int64_t> evictOtherDevicesLocked(const VoiceCaller& caller);
  void evictLocked(const std::vector<VoiceSeat>& seats, int64_t actorId, std::string_view reason);
  void checkPassword(const VoiceCaller& caller, const ChannelRow& channel, const nlohmann::json& message);
  void announcePresence(std::vector<int64_t> guildIds);
  static std::string relayWindowKey(const std::string& connectionId);
  // The sender's seat when it sits in voice and may relay one more frame now (one allowance for every
  // kind of signalling). Under mutex_.
  std::optional<VoiceSeat> relaySenderLocked(const VoiceCaller& caller);

  Store& store_;
  GuildStore& guilds_;
  VoiceRooms& rooms_;
  FanOutPort& bus_;
  RateLimiter& limiter_;
  std::mutex mutex_;
};

}  // namespace murmelo
