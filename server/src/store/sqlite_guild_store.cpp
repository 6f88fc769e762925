#include <algorithm>

#include "store/migrations.h"
#include "store/sqlite_chat_stores.h"

namespace murmelo {
namespace {

using sqlite::Statement;
using Lock = std::lock_guard<std::mutex>;

GuildRole roleFrom(std::string_view name) {
  if (name == "owner") return GuildRole::Owner;
  if (name == "admin") return GuildRole::Admin;
  return GuildRole::Member;
}

constexpr const char* kGuildColumns =
    "g.id, g.name, g.icon, g.owner_id, o.nickname, g.text_channel_limit, g.voice_channel_limit";

GuildRow readGuild(const Statement& s) {
  return GuildRow{s.integer(0),
                  s.text(1),
                  s.text(2),
                  s.integer(3),
                  s.text(4),
                  static_cast<int>(s.integer(5)),
                  static_cast<int>(s.integer(6))};
}

constexpr const char* kChannelColumns = "c.id, c.guild_id, c.name, c.kind, c.password_hash <> ''";

ChannelRow readChannel(const Statement& s) {
  return ChannelRow{s.integer(0), s.integer(1), s.text(2), s.text(3), s.boolean(4)};
}

constexpr const char* kLinkColumns = "code, guild_id, creator_id, uses, max_uses, expires_at_ms, revoked, created_at";

InviteLinkRow readLink(const Statement& s) {
  return InviteLinkRow{s.text(0),    s.integer(1), s.integer(2), s.integer(3),
                       s.integer(4), s.integer(5), s.boolean(6), s.integer(7)};
}

std::string sql(const char* head, const char* columns, const char* tail) { return std::string(head) + columns + tail; }

}  // namespace

void openChatConnection(sqlite::Database& db, const std::string& path, bool fullSync) {
  if (path != ":memory:") db.exec("PRAGMA journal_mode=WAL");
  db.exec("PRAGMA foreign_keys=ON");
  db.exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  migrateSchema(db);
}

ChatStores openSqliteChatStores(const std::string& path) {
  return ChatStores{std::make_unique<SqliteGuildStore>(path), std::make_unique<SqliteMessageStore>(path)};
}

SqliteGuildStore::SqliteGuildStore(const std::string& path) : db_(path) { openChatConnection(db_, path, false); }

CreateGuildOutcome SqliteGuildStore::createGuild(const NewGuild& guild, int ownedLimit, int64_t& newId) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  {
    Statement owned(db_, "SELECT COUNT(*) FROM guilds WHERE owner_id = ?");
    owned.bind(1, guild.ownerId).step();
    if (owned.integer(0) >= ownedLimit) return CreateGuildOutcome::OwnedLimitReached;
  }
  Statement insert(db_, "INSERT INTO guilds (name, owner_id, created_at) VALUES (?,?,?)");
  insert.bind(1, guild.name).bind(2, guild.ownerId).bind(3, guild.now).run();
  newId = db_.lastInsertId();
  Statement member(db_, "INSERT INTO guild_members (guild_id, user_id, role, joined_at) VALUES (?,?,'owner',?)");
  member.bind(1, newId).bind(2, guild.ownerId).bind(3, guild.now).run();
  int64_t position = 0;
  for (const auto& [name, kind] : guild.defaultChannels) {
    Statement channel(db_, "INSERT INTO channels (guild_id, name, kind, position, created_at) VALUES (?,?,?,?,?)");
    channel.bind(1, newId).bind(2, name).bind(3, kind).bind(4, position++).bind(5, guild.now).run();
  }
  tx.commit();
  return CreateGuildOutcome::Created;
}

std::optional<GuildRow> SqliteGuildStore::guildById(int64_t guildId) {
  Lock lock(mutex_);
  Statement s(db_, sql("SELECT ", kGuildColumns, " FROM guilds g JOIN users o ON o.id = g.owner_id WHERE g.id = ?"));
  s.bind(1, guildId);
  if (!s.step()) return std::nullopt;
  return readGuild(s);
}

bool SqliteGuildStore::deleteGuild(int64_t guildId) {
  Lock lock(mutex_);
  Statement s(db_, "DELETE FROM guilds WHERE id = ?");
  return s.bind(1, guildId).run() > 0;
}

std::optional<GuildRole> SqliteGuildStore::memberRoleLocked(int64_t guildId, int64_t userId) {
  Statement s(db_, "SELECT role FROM guild_members WHERE guild_id = ? AND user_id = ?");
  s.bind(1, guildId).bind(2, userId);
  if (!s.step()) return std::nullopt;
  return roleFrom(s.text(0));
}

std::optional<GuildRole> SqliteGuildStore::memberRole(int64_t guildId, int64_t userId) {
  Lock lock(mutex_);
  return memberRoleLocked(guildId, userId);
}

std::vector<int64_t> SqliteGuildStore::memberIds(int64_t guildId) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT user_id FROM guild_members WHERE guild_id = ?");
  s.bind(1, guildId);
  std::vector<int64_t> ids;
  while (s.step()) ids.push_back(s.integer(0));
  return ids;
}

bool SqliteGuildStore::removeMember(int64_t guildId, int64_t userId) {
  Lock lock(mutex_);
  Statement s(db_, "DELETE FROM guild_members WHERE guild_id = ? AND user_id = ? AND role <> 'owner'");
  return s.bind(1, guildId).bind(2, userId).run() > 0;
}

bool SqliteGuildStore::shareGuild(int64_t userId, int64_t otherId) {
  Lock lock(mutex_);
  Statement s(db_,
              "SELECT 1 FROM guild_members a JOIN guild_members b ON b.guild_id = a.guild_id "
              "WHERE a.user_id = ? AND b.user_id = ? LIMIT 1");
  s.bind(1, userId).bind(2, otherId);
  return s.step();
}

std::vector<int64_t> SqliteGuildStore::coMemberIds(int64_t userId) {
  Lock lock(mutex_);
  Statement s(db_,
              "SELECT DISTINCT b.user_id FROM guild_members a JOIN guild_members b ON b.guild_id = a.guild_id "
              "WHERE a.user_id = ?1 AND b.user_id <> ?1");
  s.bind(1, userId);
  std::vector<int64_t> ids;
  while (s.step()) ids.push_back(s.integer(0));
  return ids;
}

GuildOverview SqliteGuildStore::overviewFor(int64_t userId) {
  Lock lock(mutex_);
  GuildOverview overview;
  {
    Statement s(db_, sql("SELECT ", kGuildColumns,
                         ", m.role FROM guild_members m JOIN guilds g ON g.id = m.guild_id "
                         "JOIN users o ON o.id = g.owner_id WHERE m.user_id = ? ORDER BY m.joined_at, g.id"));
    s.bind(1, userId);
    while (s.step()) overview.guilds.push_back({readGuild(s), roleFrom(s.text(7))});
  }
  {
    Statement s(db_, sql("SELECT ", kChannelColumns,
                         " FROM guild_members m JOIN channels c ON c.guild_id = m.guild_id "
                         "WHERE m.user_id = ? ORDER BY c.guild_id, c.position, c.id"));
    s.bind(1, userId);
    while (s.step()) overview.channels.push_back(readChannel(s));
  }
  {
    Statement s(db_,
                "SELECT gm.guild_id, u.id, gm.role, u.nickname, u.avatar, u.friend_code, u.activity_type, "
                "u.activity_text FROM guild_members me JOIN guild_members gm ON gm.guild_id = me.guild_id "
                "JOIN users u ON u.id = gm.user_id WHERE me.user_id = ? "
                "ORDER BY gm.guild_id, gm.role <> 'owner', gm.joined_at, u.id");
    s.bind(1, userId);
    while (s.step()) {
      overview.members.push_back(MemberRow{s.integer(0), s.integer(1), roleFrom(s.text(2)), s.text(3), s.text(4),
                                           s.text(5), s.text(6), s.text(7)});
    }
  }
  {
    Statement s(db_,
                "SELECT i.id, i.guild_id, g.name, i.inviter_id, u.nickname, i.invitee_id FROM guild_invites i "
                "JOIN guilds g ON g.id = i.guild_id JOIN users u ON u.id = i.inviter_id "
                "WHERE i.invitee_id = ? ORDER BY i.id");
    s.bind(1, userId);
    while (s.step()) {
      overview.invites.push_back(
          GuildInviteRow{s.integer(0), s.integer(1), s.text(2), s.integer(3), s.text(4), s.integer(5)});
    }
  }
  Statement owned(db_, "SELECT COUNT(*) FROM guilds WHERE owner_id = ?");
  owned.bind(1, userId).step();
  overview.ownedCount = static_cast<int>(owned.integer(0));
  return overview;
}

CreateChannelOutcome SqliteGuildStore::createChannel(const NewChannel& channel, int kindLimit, int64_t& newId) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  {
    Statement exists(db_, "SELECT 1 FROM guilds WHERE id = ?");
    if (!exists.bind(1, channel.guildId).step()) return CreateChannelOutcome::GuildGone;
  }
  int64_t nextPosition = 0;
  {
    Statement count(db_,
                    "SELECT COUNT(*) FILTER (WHERE kind = ?2), COALESCE(MAX(position) + 1, 0) FROM channels "
                    "WHERE guild_id = ?1");
    count.bind(1, channel.guildId).bind(2, channel.kind).step();
    if (count.integer(0) >= kindLimit) return CreateChannelOutcome::LimitReached;
    nextPosition = count.integer(1);
  }
  Statement insert(db_,
                   "INSERT INTO channels (guild_id, name, kind, position, password_hash, created_at) "
                   "VALUES (?,?,?,?,?,?)");
  insert.bind(1, channel.guildId)
      .bind(2, channel.name)
      .bind(3, channel.kind)
      .bind(4, nextPosition)
      .bind(5, channel.passwordHash)
      .bind(6, channel.now)
      .run();
  newId = db_.lastInsertId();
  tx.commit();
  return CreateChannelOutcome::Created;
}

std::optional<ChannelRow> SqliteGuildStore::channelById(int64_t channelId) {
  Lock lock(mutex_);
  Statement s(db_, sql("SELECT ", kChannelColumns, " FROM channels c WHERE c.id = ?"));
  s.bind(1, channelId);
  if (!s.step()) return std::nullopt;
  return readChannel(s);
}

std::string SqliteGuildStore::channelPasswordHash(int64_t channelId) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT password_hash FROM channels WHERE id = ?");
  s.bind(1, channelId);
  return s.step() ? s.text(0) : std::string();
}

bool SqliteGuildStore::deleteChannel(int64_t channelId) {
  Lock lock(mutex_);
  Statement s(db_, "DELETE FROM channels WHERE id = ?");
  return s.bind(1, channelId).run() > 0;
}

InviteOutcome SqliteGuildStore::createInvite(int64_t guildId, int64_t inviterId, int64_t inviteeId, int64_t now) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  {
    Statement exists(db_, "SELECT 1 FROM guilds WHERE id = ?");
    if (!exists.bind(1, guildId).step()) return InviteOutcome::GuildGone;
  }
  if (memberRoleLocked(guildId, inviteeId)) return InviteOutcome::AlreadyMember;
  Statement insert(db_,
                   "INSERT INTO guild_invites (guild_id, inviter_id, invitee_id, created_at) VALUES (?,?,?,?) "
                   "ON CONFLICT (guild_id, invitee_id) DO NOTHING");
  if (insert.bind(1, guildId).bind(2, inviterId).bind(3, inviteeId).bind(4, now).run() == 0) {
    return InviteOutcome::AlreadyInvited;
  }
  tx.commit();
  return InviteOutcome::Created;
}

std::optional<GuildInviteRow> SqliteGuildStore::inviteById(int64_t inviteId) {
  Lock lock(mutex_);
  Statement s(db_,
              "SELECT i.id, i.guild_id, g.name, i.inviter_id, u.nickname, i.invitee_id FROM guild_invites i "
              "JOIN guilds g ON g.id = i.guild_id JOIN users u ON u.id = i.inviter_id WHERE i.id = ?");
  s.bind(1, inviteId);
  if (!s.step()) return std::nullopt;
  return GuildInviteRow{s.integer(0), s.integer(1), s.text(2), s.integer(3), s.text(4), s.integer(5)};
}

JoinOutcome SqliteGuildStore::addMemberLocked(int64_t guildId, int64_t userId, const MembershipLimits& limits,
                                              int64_t now) {
  if (memberRoleLocked(guildId, userId)) return JoinOutcome::AlreadyMember;
  {
    Statement mine(db_, "SELECT COUNT(*) FROM guild_members WHERE user_id = ?");
    mine.bind(1, userId).step();
    if (mine.integer(0) >= limits.guildsPerUser) return JoinOutcome::UserGuildLimit;
  }
  {
    Statement members(db_, "SELECT COUNT(*) FROM guild_members WHERE guild_id = ?");
    members.bind(1, guildId).step();
    if (members.integer(0) >= limits.membersPerGuild) return JoinOutcome::GuildFull;
  }
  Statement insert(db_, "INSERT INTO guild_members (guild_id, user_id, role, joined_at) VALUES (?,?,'member',?)");
  insert.bind(1, guildId).bind(2, userId).bind(3, now).run();
  return JoinOutcome::Joined;
}

JoinOutcome SqliteGuildStore::answerInvite(int64_t inviteId, int64_t inviteeId, bool accept,
                                           const MembershipLimits& limits, int64_t now) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  int64_t guildId = 0;
  {
    Statement s(db_, "SELECT guild_id FROM guild_invites WHERE id = ? AND invitee_id = ?");
    if (!s.bind(1, inviteId).bind(2, inviteeId).step()) return JoinOutcome::NotFound;
    guildId = s.integer(0);
  }
  JoinOutcome outcome = JoinOutcome::Declined;
  if (accept) {
    outcome = addMemberLocked(guildId, inviteeId, limits, now);
    // Over a limit the invitation stays, so it can be accepted once there is room.
    if (outcome == JoinOutcome::UserGuildLimit || outcome == JoinOutcome::GuildFull) return outcome;
  }
  Statement del(db_, "DELETE FROM guild_invites WHERE id = ?");
  del.bind(1, inviteId).run();
  tx.commit();
  return outcome;
}

void SqliteGuildStore::addInviteLink(const InviteLinkRow& link) {
  Lock lock(mutex_);
  Statement s(db_,
              "INSERT INTO invite_links (code, guild_id, creator_id, uses, max_uses, expires_at_ms, revoked, "
              "created_at) VALUES (?,?,?,?,?,?,?,?)");
  s.bind(1, link.code)
      .bind(2, link.guildId)
      .bind(3, link.creatorId)
      .bind(4, link.uses)
      .bind(5, link.maxUses)
      .bind(6, link.expiresAtMs)
      .bind(7, link.revoked)
      .bind(8, link.createdAt)
      .run();
}

std::vector<InviteLinkRow> SqliteGuildStore::inviteLinks(int64_t guildId) {
  Lock lock(mutex_);
  Statement s(db_, sql("SELECT ", kLinkColumns, " FROM invite_links WHERE guild_id = ? ORDER BY id DESC"));
  s.bind(1, guildId);
  std::vector<InviteLinkRow> links;
  while (s.step()) links.push_back(readLink(s));
  return links;
}

int SqliteGuildStore::countActiveInviteLinks(int64_t guildId, int64_t nowMs) {
  Lock lock(mutex_);
  Statement s(db_,
              "SELECT COUNT(*) FROM invite_links WHERE guild_id = ? AND revoked = 0 "
              "AND (expires_at_ms = 0 OR expires_at_ms > ?) AND (max_uses = 0 OR uses < max_uses)");
  s.bind(1, guildId).bind(2, nowMs).step();
  return static_cast<int>(s.integer(0));
}

std::optional<InviteLinkRow> SqliteGuildStore::inviteLinkByCode(std::string_view code) {
  Lock lock(mutex_);
  Statement s(db_, sql("SELECT ", kLinkColumns, " FROM invite_links WHERE code = ?"));
  s.bind(1, code);
  if (!s.step()) return std::nullopt;
  return readLink(s);
}

bool SqliteGuildStore::revokeInviteLink(int64_t guildId, std::string_view code) {
  Lock lock(mutex_);
  Statement s(db_, "UPDATE invite_links SET revoked = 1 WHERE guild_id = ? AND code = ?");
  return s.bind(1, guildId).bind(2, code).run() > 0;
}

JoinOutcome SqliteGuildStore::joinByLink(std::string_view code, int64_t userId, const MembershipLimits& limits,
                                         int64_t now, int64_t nowMs) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  InviteLinkRow link;
  {
    Statement s(db_, sql("SELECT ", kLinkColumns, " FROM invite_links WHERE code = ?"));
    if (!s.bind(1, code).step()) return JoinOutcome::NotFound;
    link = readLink(s);
  }
  if (!link.isActiveAt(nowMs)) return JoinOutcome::Inactive;
  const JoinOutcome outcome = addMemberLocked(link.guildId, userId, limits, now);
  if (outcome != JoinOutcome::Joined) return outcome;
  Statement use(db_, "UPDATE invite_links SET uses = uses + 1 WHERE code = ?");
  use.bind(1, code).run();
  // A personal invitation to the same guild is answered by joining.
  Statement invite(db_, "DELETE FROM guild_invites WHERE guild_id = ? AND invitee_id = ?");
  invite.bind(1, link.guildId).bind(2, userId).run();
  tx.commit();
  return outcome;
}

}  // namespace murmelo
