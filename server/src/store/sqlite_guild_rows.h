// Reading guild rows out of SQLite, shared by the files of SqliteGuildStore (guilds, membership, channels,
// invitations). Internal to the store.
#pragma once
#include <mutex>
#include <string>
#include <string_view>

#include "store/guild_store.h"
#include "store/sqlite_db.h"

namespace murmelo::sqlite_guild_rows {

using sqlite::Statement;
using Lock = std::lock_guard<std::mutex>;

GuildRole roleFrom(std::string_view name);

// Each list of columns goes with the reader that takes it apart.
constexpr const char* kGuildColumns =
    "g.id, g.name, g.icon, g.owner_id, o.nickname, g.text_channel_limit, g.voice_channel_limit";

GuildRow readGuild(const Statement& s);

constexpr const char* kChannelColumns = "c.id, c.guild_id, c.name, c.kind, c.password_hash <> ''";

ChannelRow readChannel(const Statement& s);

// Personal invitations matching the condition (a WHERE clause on `i`, the invitation), each with its guild's
// name and its inviter's nickname, for readInvite.
std::string inviteQuery(const char* condition);
GuildInviteRow readInvite(const Statement& s);

std::string sql(const char* head, const char* columns, const char* tail);

}  // namespace murmelo::sqlite_guild_rows
