// Who may touch a guild or a channel. Somebody outside the guild learns nothing: what they may not see
// answers exactly like what does not exist.
#pragma once
#include <cstdint>

#include "store/guild_store.h"

namespace murmelo::guild_access {

inline bool isManager(GuildRole role) { return role == GuildRole::Owner || role == GuildRole::Admin; }

// The caller's role in the guild; NotFound when they are not a member (or it does not exist).
GuildRole requireMember(GuildStore& store, int64_t guildId, int64_t userId);
// NotFound for outsiders, Forbidden for members who do not manage the guild.
GuildRole requireManager(GuildStore& store, int64_t guildId, int64_t userId);
// A channel of a guild the caller is a member of; NotFound otherwise.
ChannelRow requireChannel(GuildStore& store, int64_t channelId, int64_t userId);

}  // namespace murmelo::guild_access
