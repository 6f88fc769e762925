// SqliteGuildStore: who is in which guild, with which role.
#include "store/sqlite_chat_stores.h"
#include "store/sqlite_guild_rows.h"

namespace murmelo {

using namespace sqlite_guild_rows;

// The caller must already hold mutex_. This is also how membership is checked inside the invite
// and join transactions.
std::optional<GuildRole> SqliteGuildStore::memberRoleLocked(int64_t guildId, int64_t userId) {
  Statement s(db_, "SELECT role FROM guild_members WHERE guild_id = ? AND user_id = ?");
  s.bind(1, guildId).bind(2, userId);
  if (!s.step()) return std::nullopt;
  // Role text other than owner or admin reads as Member.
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
  // The owner's row is never deleted here; removing the owner returns false, just like removing a
  // non-member.
  Statement s(db_, "DELETE FROM guild_members WHERE guild_id = ? AND user_id = ? AND role <> 'owner'");
  return s.bind(1, guildId).bind(2, userId).run() > 0;
}

bool SqliteGuildStore::shareGuild(int64_t userId, int64_t otherId) {
  Lock lock(mutex_);
  // Self-join on guild_members: true once any guild holds both users. When userId equals otherId,
  // any guild of that user matches.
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

// Caller holds mutex_ and an open transaction. The check order decides the outcome: existing
// membership, then the user's guild count, then the guild's size. Example with guildsPerUser 10: a
// user already in 10 guilds gets UserGuildLimit even if the guild is also full.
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

}  // namespace murmelo
