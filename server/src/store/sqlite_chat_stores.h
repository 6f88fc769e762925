// The guild and message stores over the server's SQLite database. Each keeps its own connection, so
// history reads do not queue behind account writes, and messages can be committed with a full sync
// without slowing every other write.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "store/chat_stores.h"
#include "store/group_commit.h"
#include "store/guild_store.h"
#include "store/message_store.h"
#include "store/sqlite_db.h"

namespace murmelo {

class SqliteGuildStore final : public GuildStore {
 public:
  explicit SqliteGuildStore(const std::string& path);

  CreateGuildOutcome createGuild(const NewGuild& guild, int ownedLimit, int64_t& newId) override;
  std::optional<GuildRow> guildById(int64_t guildId) override;
  bool deleteGuild(int64_t guildId) override;
  std::optional<GuildRole> memberRole(int64_t guildId, int64_t userId) override;
  std::vector<int64_t> memberIds(int64_t guildId) override;
  bool removeMember(int64_t guildId, int64_t userId) override;
  bool shareGuild(int64_t userId, int64_t otherId) override;
  std::vector<int64_t> coMemberIds(int64_t userId) override;
  GuildOverview overviewFor(int64_t userId) override;

  CreateChannelOutcome createChannel(const NewChannel& channel, int kindLimit, int64_t& newId) override;
  std::optional<ChannelRow> channelById(int64_t channelId) override;
  int channelCount(int64_t guildId, std::string_view kind) override;
  std::string channelPasswordHash(int64_t channelId) override;
  bool deleteChannel(int64_t channelId) override;

  InviteOutcome createInvite(int64_t guildId, int64_t inviterId, int64_t inviteeId, int64_t now) override;
  std::optional<GuildInviteRow> inviteById(int64_t inviteId) override;
  JoinOutcome answerInvite(int64_t inviteId, int64_t inviteeId, bool accept, const MembershipLimits& limits,
                           int64_t now) override;

  void addInviteLink(const InviteLinkRow& link) override;
  std::vector<InviteLinkRow> inviteLinks(int64_t guildId) override;
  int countActiveInviteLinks(int64_t guildId, int64_t nowMs) override;
  std::optional<InviteLinkRow> inviteLinkByCode(std::string_view code) override;
  bool revokeInviteLink(int64_t guildId, std::string_view code) override;
  JoinOutcome joinByLink(std::string_view code, int64_t userId, const MembershipLimits& limits, int64_t now,
                         int64_t nowMs) override;

 private:
  std::optional<GuildRole> memberRoleLocked(int64_t guildId, int64_t userId);
  JoinOutcome addMemberLocked(int64_t guildId, int64_t userId, const MembershipLimits& limits, int64_t now);

  std::mutex mutex_;
  sqlite::Database db_;
};

class SqliteMessageStore final : public MessageStore {
 public:
  explicit SqliteMessageStore(const std::string& path);

  StoredMessage addDirectMessage(int64_t toUserId, const NewMessage& message) override;
  bool hasConversation(int64_t userId, int64_t otherId) override;
  MessagePage directHistory(int64_t userId, int64_t otherId, const PageRequest& page) override;
  MessagePage searchDirect(int64_t userId, int64_t otherId, std::string_view query, const PageRequest& page) override;
  std::optional<QuotedMessage> directQuote(int64_t userId, int64_t otherId, int64_t messageId) override;
  std::vector<ConversationPartnerRow> conversationPartners(int64_t userId) override;

  std::optional<StoredMessage> addChannelMessage(int64_t channelId, const NewMessage& message) override;
  MessagePage channelHistory(int64_t channelId, const PageRequest& page) override;
  std::optional<QuotedMessage> channelQuote(int64_t channelId, int64_t messageId) override;
  MessagePage searchChannel(int64_t channelId, std::string_view query, const PageRequest& page) override;

 private:
  std::mutex mutex_;
  sqlite::Database db_;
  // Sends share transactions and syncs; each still returns only once its message is on disk.
  sqlite::GroupCommit commits_{db_, mutex_};
};

// Opens a connection to the server's database with the shared settings and brings the schema up to date.
void openChatConnection(sqlite::Database& db, const std::string& path, bool fullSync);

// Both stores over the database at path.
ChatStores openSqliteChatStores(const std::string& path);

}  // namespace murmelo
