#include "domain/community_events.h"

#include "util/json_io.h"

namespace murmelo {
namespace {

using nlohmann::json;

constexpr std::string_view kCommunitySettings = "community-settings";
constexpr std::string_view kGuildInvite = "guild-invite";
constexpr std::string_view kSync = "sync";

std::string refreshFrame(std::string_view reason) {
  return jsonio::dump(json{{"type", "social-refresh"}, {"reason", reason}});
}

}  // namespace

void CommunityEvents::toUsers(const std::vector<int64_t>& userIds, const std::string& frame) {
  for (int64_t id : userIds) bus_.sendToUser(id, frame);
}

void CommunityEvents::communityChanged(const std::vector<int64_t>& userIds) {
  toUsers(userIds, refreshFrame(kCommunitySettings));
}

void CommunityEvents::ownSnapshotChanged(int64_t userId) { toUsers({userId}, refreshFrame(kSync)); }

void CommunityEvents::guildInvite(int64_t inviteeId, std::string_view inviterName, std::string_view guildName) {
  toUsers({inviteeId}, jsonio::dump(json{{"type", "social-refresh"},
                                         {"reason", kGuildInvite},
                                         {"fromName", inviterName},
                                         {"guildName", guildName}}));
}

void CommunityEvents::directMessage(int64_t recipientId, const json& message) {
  toUsers({recipientId}, jsonio::dump(json{{"type", "dm-message"}, {"message", message}}));
}

void CommunityEvents::guildMessage(const std::vector<int64_t>& viewerIds, const json& message) {
  toUsers(viewerIds, jsonio::dump(json{{"type", "guild-message"}, {"message", message}}));
}

bool CommunityEvents::isOnline(int64_t userId) const { return bus_.isOnline(userId); }

}  // namespace murmelo
