/*
 * Membership and role checks over GuildStore that throw DomainError; owners and admins count as
 * managers.
 */
#include "domain/guild_access.h"

#include "domain/domain_error.h"

namespace murmelo::guild_access {

GuildRole requireMember(GuildStore& store, int64_t guildId, int64_t userId) {
  const auto role = store.memberRole(guildId, userId);
  if (!role) throw DomainError(ErrorKind::NotFound, "Сервер не найден");
  return *role;
}

GuildRole requireManager(GuildStore& store, int64_t guildId, int64_t userId) {
  const GuildRole role = requireMember(store, guildId, userId);
  if (!isManager(role)) throw DomainError(ErrorKind::Forbidden, "Это могут только владелец и администраторы сервера");
  return role;
}

ChannelRow requireChannel(GuildStore& store, int64_t channelId, int64_t userId) {
  auto channel = store.channelById(channelId);
  // A missing channel and a channel of someone else's guild give the same NotFound.
  if (!channel || !store.memberRole(channel->guildId, userId)) {
    throw DomainError(ErrorKind::NotFound, "Канал не найден");
  }
  return *channel;
}

}  // namespace murmelo::guild_access
