// The realtime side of guilds and messages: every push these features send, and the presence they read,
// go through here, so the features depend on the realtime layer in this one place.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "realtime/realtime_bus.h"

namespace murmelo {

class CommunityEvents {
 public:
  explicit CommunityEvents(realtime::RealtimeBus& bus) : bus_(bus) {}

  // A guild's channels, members or existence changed: these users reload their snapshot.
  void communityChanged(const std::vector<int64_t>& userIds);
  // The user's own snapshot changed through their own action (their other devices reload).
  void ownSnapshotChanged(int64_t userId);
  void guildInvite(int64_t inviteeId, std::string_view inviterName, std::string_view guildName);
  // To every socket of the recipient; never to the sender, whose page shows the reply.
  void directMessage(int64_t recipientId, const nlohmann::json& message);
  // To every socket of every viewer, the sender's included: that is how the sender sees it.
  void guildMessage(const std::vector<int64_t>& viewerIds, const nlohmann::json& message);
  bool isOnline(int64_t userId) const;

 private:
  void toUsers(const std::vector<int64_t>& userIds, const std::string& frame);

  realtime::RealtimeBus& bus_;
};

}  // namespace murmelo
