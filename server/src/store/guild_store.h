// Storage of guilds, their channels and members, personal invitations and invite links. Each call is
// atomic; limits are passed in by the services (which own the rules) and checked in the same transaction
// as the change, so two requests at once cannot both slip under a limit.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelo {

enum class GuildRole { Owner, Admin, Member };

struct GuildRow {
  int64_t id = 0;
  std::string name;
  std::string icon;
  int64_t ownerId = 0;
  std::string ownerNickname;
  int textChannelLimit = 20;
  int voiceChannelLimit = 20;
};

struct ChannelRow {
  int64_t id = 0;
  int64_t guildId = 0;
  std::string name;
  std::string kind;  // "text" or "voice"
  bool isProtected = false;
};

struct MemberRow {
  int64_t guildId = 0;
  int64_t userId = 0;
  GuildRole role = GuildRole::Member;
  std::string nickname;
  std::string avatar;
  std::string friendCode;
  std::string activityType;
  std::string activityText;
};

struct GuildInviteRow {
  int64_t id = 0;
  int64_t guildId = 0;
  std::string guildName;
  int64_t inviterId = 0;
  std::string inviterNickname;
  int64_t inviteeId = 0;
};

struct InviteLinkRow {
  std::string code;
  int64_t guildId = 0;
  int64_t creatorId = 0;
  int64_t uses = 0;
  int64_t maxUses = 0;      // 0: unlimited
  int64_t expiresAtMs = 0;  // 0: never
  bool revoked = false;
  int64_t createdAt = 0;

  // A link works until it is revoked, expires or is used up; the client shows the same three states.
  [[nodiscard]] bool isActiveAt(int64_t nowMs) const {
    return !revoked && (expiresAtMs == 0 || expiresAtMs > nowMs) && (maxUses == 0 || uses < maxUses);
  }
};

// Everything the guild part of one user's social snapshot needs, read at one moment.
struct GuildOverview {
  struct Membership {
    GuildRow guild;
    GuildRole myRole = GuildRole::Member;
  };
  std::vector<Membership> guilds;    // by the time the user joined
  std::vector<ChannelRow> channels;  // of those guilds, in display order
  std::vector<MemberRow> members;    // of those guilds: owner first, then by joining
  std::vector<GuildInviteRow> invites;
  int ownedCount = 0;
};

struct NewGuild {
  std::string name;
  int64_t ownerId = 0;
  int64_t now = 0;
  // Channels made with the guild, so it has somewhere to talk from the start.
  std::vector<std::pair<std::string, std::string>> defaultChannels;  // name, kind
};

struct NewChannel {
  int64_t guildId = 0;
  std::string name;
  std::string kind;
  std::string passwordHash;  // empty: open channel
  int64_t now = 0;
};

// Limits on how many guilds one user may be in and how many members one guild may have.
struct MembershipLimits {
  int guildsPerUser = 0;
  int membersPerGuild = 0;
};

enum class CreateGuildOutcome { Created, OwnedLimitReached };
enum class CreateChannelOutcome { Created, LimitReached, GuildGone };
enum class InviteOutcome { Created, AlreadyMember, AlreadyInvited, GuildGone };
enum class JoinOutcome { Joined, Declined, AlreadyMember, NotFound, Inactive, UserGuildLimit, GuildFull };

class GuildStore {
 public:
  virtual ~GuildStore() = default;

  // Guilds and members
  [[nodiscard]] virtual CreateGuildOutcome createGuild(const NewGuild& guild, int ownedLimit, int64_t& newId) = 0;
  virtual std::optional<GuildRow> guildById(int64_t guildId) = 0;
  virtual bool deleteGuild(int64_t guildId) = 0;
  virtual std::optional<GuildRole> memberRole(int64_t guildId, int64_t userId) = 0;
  // User ids of every member (the owner included).
  virtual std::vector<int64_t> memberIds(int64_t guildId) = 0;
  // Removes a non-owner member; false when they were not one.
  virtual bool removeMember(int64_t guildId, int64_t userId) = 0;
  virtual bool shareGuild(int64_t userId, int64_t otherId) = 0;
  // Users who share at least one guild with userId (userId itself excluded).
  virtual std::vector<int64_t> coMemberIds(int64_t userId) = 0;
  virtual GuildOverview overviewFor(int64_t userId) = 0;

  // Channels
  [[nodiscard]] virtual CreateChannelOutcome createChannel(const NewChannel& channel, int kindLimit,
                                                           int64_t& newId) = 0;
  virtual std::optional<ChannelRow> channelById(int64_t channelId) = 0;
  // Channels of one kind in the guild.
  virtual int channelCount(int64_t guildId, std::string_view kind) = 0;
  // The stored hash of a voice channel's password; empty for an open channel or none at all.
  virtual std::string channelPasswordHash(int64_t channelId) = 0;
  virtual bool deleteChannel(int64_t channelId) = 0;

  // Personal invitations
  [[nodiscard]] virtual InviteOutcome createInvite(int64_t guildId, int64_t inviterId, int64_t inviteeId,
                                                   int64_t now) = 0;
  virtual std::optional<GuildInviteRow> inviteById(int64_t inviteId) = 0;
  // Accepting makes the invitee a member; either answer removes the invitation.
  [[nodiscard]] virtual JoinOutcome answerInvite(int64_t inviteId, int64_t inviteeId, bool accept,
                                                 const MembershipLimits& limits, int64_t now) = 0;

  // Invite links
  virtual void addInviteLink(const InviteLinkRow& link) = 0;
  virtual std::vector<InviteLinkRow> inviteLinks(int64_t guildId) = 0;  // the newest first
  virtual int countActiveInviteLinks(int64_t guildId, int64_t nowMs) = 0;
  virtual std::optional<InviteLinkRow> inviteLinkByCode(std::string_view code) = 0;
  virtual bool revokeInviteLink(int64_t guildId, std::string_view code) = 0;
  // Checks that the link is active, counts the use and adds the member, all at once.
  [[nodiscard]] virtual JoinOutcome joinByLink(std::string_view code, int64_t userId, const MembershipLimits& limits,
                                               int64_t now, int64_t nowMs) = 0;
};

}  // namespace murmelo
