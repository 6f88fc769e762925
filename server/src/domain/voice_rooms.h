// Who sits in which voice channel, keyed by connection id. The voice service owns the rules; this only
// remembers. One process keeps it in memory; several processes would share it through their bus.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murmelo {

// The participant as the others see them; refreshed when the user's profile changes.
struct VoiceProfile {
  std::string name;
  std::string avatar;
  std::string activityType;
  std::string activityText;
};

struct VoiceSeat {
  std::string connectionId;
  int64_t userId = 0;
  int64_t channelId = 0;
  int64_t guildId = 0;
  VoiceProfile profile;
};

class VoiceRooms {
 public:
  virtual ~VoiceRooms() = default;

  // Puts the connection into the seat's channel, after everyone already there; returns the seat it left.
  virtual std::optional<VoiceSeat> take(const VoiceSeat& seat) = 0;
  // Takes the connection out of voice; returns the seat it had.
  virtual std::optional<VoiceSeat> vacate(const std::string& connectionId) = 0;
  [[nodiscard]] virtual std::optional<VoiceSeat> seatOf(const std::string& connectionId) const = 0;
  // Everyone in the channel, in the order they came.
  [[nodiscard]] virtual std::vector<VoiceSeat> occupants(int64_t channelId) const = 0;
  // Every seat in any of these channels, or held by any of these users.
  [[nodiscard]] virtual std::vector<VoiceSeat> inChannels(const std::vector<int64_t>& channelIds) const = 0;
  [[nodiscard]] virtual std::vector<VoiceSeat> ofUser(int64_t userId) const = 0;
  [[nodiscard]] virtual std::vector<VoiceSeat> inGuild(int64_t guildId) const = 0;
  // Replaces the profile shown for every seat of the user; returns those seats.
  virtual std::vector<VoiceSeat> updateProfile(int64_t userId, const VoiceProfile& profile) = 0;
};

}  // namespace murmelo
