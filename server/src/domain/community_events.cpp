/*
 * Wraps the fan-out port with the frames that guild and message features push. Reload requests go
 * out as "social-refresh" frames with a reason, coalesced under that same reason as key.
 * Invitations and messages are sent directly, without coalescing.
 */
#include "domain/community_events.h"

#include "util/json_io.h"

namespace murmelo {
namespace {

using nlohmann::json;

// Each constant serves as both the coalescing key and the reason the client reads.
constexpr std::string_view kCommunitySettings = "community-settings";
constexpr std::string_view kGuildInvite = "guild-invite";
constexpr std::string_view kSync = "sync";

std::string refreshFrame(std::string_view reason) {
  return jsonio::dump(json{{"type", "social-refresh"}, {"reason", reason}});
}

}  // namespace

void CommunityEvents::communityChanged(const std::vector<int64_t>& userIds) {
  // Reload requests only: a burst of changes may reach each socket as one.
  bus_.sendCoalesced(userIds, std::string(kCommunitySettings), refreshFrame(kCommunitySettings));
}

void CommunityEvents::ownSnapshotChanged(int64_t userId) {
  bus_.sendCoalesced({userId}, std::string(kSync), refreshFrame(kSync));
}

// Not coalesced: it carries names that differ from one invitation to the next.
void CommunityEvents::guildInvite(int64_t inviteeId, std::string_view inviterName, std::string_view guildName) {
  bus_.sendToUser(
      inviteeId,
      jsonio::dump(json{
          {"type", "social-refresh"}, {"reason", kGuildInvite}, {"fromName", inviterName}, {"guildName", guildName}}));
}

void CommunityEvents::directMessage(int64_t recipientId, const json& message) {
  bus_.sendToUser(recipientId, jsonio::dump(json{{"type", "dm-message"}, {"message", message}}));
}

void CommunityEvents::guildMessage(const std::vector<int64_t>& viewerIds, const json& message) {
  bus_.sendToUsers(viewerIds, jsonio::dump(json{{"type", "guild-message"}, {"message", message}}));
}

bool CommunityEvents::isOnline(int64_t userId) const { return bus_.isOnline(userId); }

}  // namespace murmelo
