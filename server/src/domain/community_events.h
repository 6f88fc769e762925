// Every push the guild and message features send, and the presence they read, in one place.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/fanout_port.h"

namespace murmelo {

class CommunityEvents {
 public:
  explicit CommunityEvents(FanOutPort& bus) : bus_(bus) {}

  // A guild's channels, members or existence changed: these users reload their snapshot.
  void communityChanged(const std::vector<int64_t>& userIds);
  // The user's own snapshot changed through their own action (their other devices reload).
  void ownSnapshotChanged(int64_t userId);
  void guildInvite(int64_t inviteeId, std::string_view inviterName, std::string_view guildName);
  // To every socket of the recipient; never to the sender, whose page shows the reply.
  void directMessage(int64_t recipientId, const nlohmann::json& message);
  // To every socket of every viewer, the sender's included: that is how the sender sees it.
  void guildMessage(const std::vector<int64_t>& viewerIds, const nlohmann::json& message);
  [[nodiscard]] bool isOnline(int64_t userId) const;

 private:
  FanOutPort& bus_;
};

}  // namespace murmelo
