/*
 * Turns store rows into the JSON the client reads for guilds, channels, members, invitations,
 * messages and history pages. Fields with no stored source are sent as fixed values: zero, false,
 * "all", empty arrays or null. channelMessage builds on directMessage, and page wraps an already
 * built message array.
 */
#include "domain/chat_records.h"

#include <string>

#include "domain/chat_limits.h"

namespace murmelo::chat_records {

// Member and any value outside the switch both give "member".
std::string_view roleName(GuildRole role) {
  switch (role) {
    case GuildRole::Owner: return "owner";
    case GuildRole::Admin: return "admin";
    case GuildRole::Member: break;
  }
  return "member";
}

// Permissions and the user count are constants here, not computed for the caller.
json channel(const ChannelRow& c) {
  return json{{"id", c.id},
              {"guildId", c.guildId},
              {"name", c.name},
              {"kind", c.kind},
              {"protected", c.isProtected},
              {"users", 0},
              {"canConnect", true},
              {"canWrite", true},
              {"feedEnabled", false},
              {"writeMode", "all"},
              {"writerRoleIds", json::array()}};
}

json member(const MemberRow& m, bool online) {
  return json{{"id", m.userId},
              {"nickname", m.nickname},
              {"avatar", m.avatar},
              {"online", online},
              {"role", roleName(m.role)},
              {"friendCode", m.friendCode},
              {"activityType", m.activityType},
              {"activityText", m.activityText},
              {"customRoles", json::array()},
              {"voiceChannelId", 0}};
}

json guild(const GuildRow& g, GuildRole myRole, json channels, json members) {
  // A limit of zero or less falls back to kDefaultChannelLimit: a textChannelLimit of 0 gives 20,
  // one of 5 stays 5.
  const auto limitOf = [](int limit) { return limit > 0 ? limit : chat_limits::kDefaultChannelLimit; };
  return json{{"id", g.id},
              {"name", g.name},
              {"icon", g.icon},
              {"ownerId", g.ownerId},
              {"ownerNickname", g.ownerNickname},
              {"isOwner", myRole == GuildRole::Owner},
              {"isAdmin", myRole == GuildRole::Admin},
              {"myRole", roleName(myRole)},
              {"canManagePublications", false},
              {"channelLimits", {{"text", limitOf(g.textChannelLimit)}, {"voice", limitOf(g.voiceChannelLimit)}}},
              {"channels", std::move(channels)},
              {"members", std::move(members)},
              {"roles", json::array()},
              {"coverTemplate", nullptr},
              {"coverTitle", nullptr},
              {"coverText", nullptr},
              {"coverImage", nullptr},
              {"voicePromoTitle", nullptr},
              {"voicePromoText", nullptr},
              {"voicePromoButton", nullptr},
              {"voicePromoChannelId", nullptr},
              {"voicePromoHidden", false}};
}

json guildInvite(const GuildInviteRow& i) {
  return json{{"inviteId", i.id}, {"name", i.guildName}, {"inviterNickname", i.inviterNickname}};
}

// Every trailing slash is stripped first, so a base ending in "//" still yields exactly one slash
// before "invite".
json inviteLink(const InviteLinkRow& l, std::string_view publicUrl) {
  std::string base(publicUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return json{{"code", l.code},       {"url", base + "/invite/" + l.code}, {"uses", l.uses},
              {"maxUses", l.maxUses}, {"expiresAt", l.expiresAtMs},        {"revoked", l.revoked}};
}

json quote(const std::optional<QuotedMessage>& q) {
  if (!q) return nullptr;
  // A deleted message shows neither its text nor its author any more.
  if (q->deleted) return json{{"id", q->id}, {"authorName", ""}, {"text", ""}, {"deleted", true}};
  return json{{"id", q->id}, {"authorName", q->authorName}, {"text", q->text}, {"deleted", false}};
}

// The picture goes out as imageUrl and the time as milliseconds in ts; reactions are always an
// empty array.
json directMessage(const StoredMessage& m) {
  return json{{"id", m.id},
              {"fromUserId", m.fromUserId},
              {"name", m.authorName},
              {"avatar", m.avatar},
              {"text", m.text},
              {"imageUrl", m.image},
              {"ts", m.createdAtMs},
              {"replyTo", quote(m.replyTo)},
              {"reactions", json::array()},
              {"sharedPostId", 0}};
}

// The direct-message shape plus the guild and channel ids and names.
json channelMessage(const StoredMessage& m, const GuildRow& g, const ChannelRow& c) {
  json record = directMessage(m);
  record["channelId"] = c.id;
  record["guildId"] = g.id;
  record["guildName"] = g.name;
  record["channelName"] = c.name;
  return record;
}

// nextBefore is the id of the first message in the stored page when more remain and 0 otherwise;
// ids [40, 41, 42] with hasMore give 40.
json page(const MessagePage& p, json messages) {
  return json{{"messages", std::move(messages)},
              {"hasMore", p.hasMore},
              {"nextBefore", p.hasMore && !p.messages.empty() ? p.messages.front().id : 0}};
}

}  // namespace murmelo::chat_records
