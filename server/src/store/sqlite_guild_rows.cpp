/*
 * Helpers shared by the SqliteGuildStore files: they turn result rows into guild, channel and
 * invitation records by column position, and join query text from fixed pieces.
 */
#include "store/sqlite_guild_rows.h"

namespace murmelo::sqlite_guild_rows {

// Any other text, the empty string included, maps to Member.
GuildRole roleFrom(std::string_view name) {
  if (name == "owner") return GuildRole::Owner;
  if (name == "admin") return GuildRole::Admin;
  return GuildRole::Member;
}

GuildRow readGuild(const Statement& s) {
  return GuildRow{s.integer(0),
                  s.text(1),
                  s.text(2),
                  s.integer(3),
                  s.text(4),
                  static_cast<int>(s.integer(5)),
                  static_cast<int>(s.integer(6))};
}

ChannelRow readChannel(const Statement& s) {
  // Column 4 is the password_hash <> '' test, read as true when the channel has a password.
  return ChannelRow{s.integer(0), s.integer(1), s.text(2), s.text(3), s.boolean(4)};
}

std::string inviteQuery(const char* condition) {
  std::string query =
      "SELECT i.id, i.guild_id, g.name, i.inviter_id, u.nickname, i.invitee_id FROM guild_invites i "
      "JOIN guilds g ON g.id = i.guild_id JOIN users u ON u.id = i.inviter_id WHERE ";
  // The condition is appended verbatim after WHERE, so it may also carry an ORDER BY, as
  // overviewFor passes.
  query += condition;
  return query;
}

GuildInviteRow readInvite(const Statement& s) {
  return GuildInviteRow{s.integer(0), s.integer(1), s.text(2), s.integer(3), s.text(4), s.integer(5)};
}

std::string sql(const char* head, const char* columns, const char* tail) { return std::string(head) + columns + tail; }

}  // namespace murmelo::sqlite_guild_rows
