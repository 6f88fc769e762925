// SqliteGuildStore: a guild's text and voice channels.
#include "store/sqlite_chat_stores.h"
#include "store/sqlite_guild_rows.h"

namespace murmelo {

using namespace sqlite_guild_rows;

// The guild check, the per-kind count and the insert share one immediate transaction, so a
// parallel create cannot slip past the limit between count and insert. Early returns roll back in
// the Transaction destructor.
CreateChannelOutcome SqliteGuildStore::createChannel(const NewChannel& channel, int kindLimit, int64_t& newId) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  {
    Statement exists(db_, "SELECT 1 FROM guilds WHERE id = ?");
    if (!exists.bind(1, channel.guildId).step()) return CreateChannelOutcome::GuildGone;
  }
  int64_t nextPosition = 0;
  {
    // Example: a guild with channels at positions 0, 1 and 2, two of them of this kind, and
    // kindLimit 3 gets the new channel at position 3. If three of this kind already exist, the
    // result is LimitReached. An empty guild gives 0 and 0.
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
  // Read under the mutex and before commit, so no other insert on this connection can change the
  // row id first.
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

int SqliteGuildStore::channelCount(int64_t guildId, std::string_view kind) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT COUNT(*) FROM channels WHERE guild_id = ? AND kind = ?");
  s.bind(1, guildId).bind(2, kind).step();
  return static_cast<int>(s.integer(0));
}

std::string SqliteGuildStore::channelPasswordHash(int64_t channelId) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT password_hash FROM channels WHERE id = ?");
  s.bind(1, channelId);
  // An unknown channel yields an empty string, the same value a channel without a password has.
  return s.step() ? s.text(0) : std::string();
}

bool SqliteGuildStore::deleteChannel(int64_t channelId) {
  Lock lock(mutex_);
  Statement s(db_, "DELETE FROM channels WHERE id = ?");
  // True only when a row with this id existed.
  return s.bind(1, channelId).run() > 0;
}

}  // namespace murmelo
