// SqliteGuildStore: guilds themselves, and the guild part of a user's snapshot.
#include "store/sqlite_chat_stores.h"
#include "store/sqlite_guild_rows.h"

namespace murmelo {

using namespace sqlite_guild_rows;

// fullSync is false, so this connection uses synchronous=NORMAL.
SqliteGuildStore::SqliteGuildStore(const std::string& path) : db_(path) { openChatConnection(db_, path, false); }

// The owned-guild count, the guild row, the owner membership and the default channels are written
// in one transaction, so a failure at any step leaves no partial guild.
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
  // Default channels get positions 0, 1, 2 and so on, in the order given, with no password hash
  // supplied.
  for (const auto& [name, kind] : guild.defaultChannels) {
    Statement channel(db_, "INSERT INTO channels (guild_id, name, kind, position, created_at) VALUES (?,?,?,?,?)");
    channel.bind(1, newId).bind(2, name).bind(3, kind).bind(4, position++).bind(5, guild.now).run();
  }
  tx.commit();
  return CreateGuildOutcome::Created;
}

std::optional<GuildRow> SqliteGuildStore::guildById(int64_t guildId) {
  Lock lock(mutex_);
  // The inner join on users drops a guild whose owner row is missing, which returns nullopt.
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

// Four queries and a count run under one lock but outside a transaction. Each list is sorted by
// guild, so callers can group the rows.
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
    // The ORDER BY rides in through inviteQuery's condition.
    Statement s(db_, inviteQuery("i.invitee_id = ? ORDER BY i.id"));
    s.bind(1, userId);
    while (s.step()) overview.invites.push_back(readInvite(s));
  }
  Statement owned(db_, "SELECT COUNT(*) FROM guilds WHERE owner_id = ?");
  owned.bind(1, userId).step();
  overview.ownedCount = static_cast<int>(owned.integer(0));
  return overview;
}

}  // namespace murmelo
