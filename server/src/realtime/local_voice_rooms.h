// Voice seats of this process's connections, in memory. Thread-safe.
#pragma once
#include <mutex>
#include <unordered_map>

#include "domain/voice_rooms.h"

namespace murmelo::realtime {

class LocalVoiceRooms final : public VoiceRooms {
 public:
  std::optional<VoiceSeat> take(const VoiceSeat& seat) override;
  std::optional<VoiceSeat> vacate(const std::string& connectionId) override;
  std::optional<VoiceSeat> seatOf(const std::string& connectionId) const override;
  std::vector<VoiceSeat> occupants(int64_t channelId) const override;
  std::vector<VoiceSeat> inChannels(const std::vector<int64_t>& channelIds) const override;
  std::vector<VoiceSeat> ofUser(int64_t userId) const override;
  std::vector<VoiceSeat> inGuild(int64_t guildId) const override;
  std::vector<VoiceSeat> updateProfile(int64_t userId, const VoiceProfile& profile) override;

 private:
  struct Entry {
    VoiceSeat seat;
    uint64_t arrival = 0;  // orders the occupants of a channel
  };
  template <typename Keep>
  std::vector<VoiceSeat> collectLocked(Keep keep) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> seats_;
  uint64_t nextArrival_ = 0;
};

}  // namespace murmelo::realtime
