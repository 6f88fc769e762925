// JSON shapes of guilds, channels, members, invitations and chat messages, as the client reads them.
// Every field is always sent; appearance fields never set are null, which the client reads as its defaults.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/guild_store.h"
#include "store/message_store.h"

namespace murmelo::chat_records {

using nlohmann::json;

std::string_view roleName(GuildRole role);
json channel(const ChannelRow& channel);
json member(const MemberRow& member, bool online);
// The guild as its member sees it; channels and members are filled in by the caller.
json guild(const GuildRow& guild, GuildRole myRole, json channels, json members);
json guildInvite(const GuildInviteRow& invite);
json inviteLink(const InviteLinkRow& link, std::string_view publicUrl);
// {id, authorName, text, deleted} of a reply's quoted message; null for a message that answers nothing.
json quote(const std::optional<QuotedMessage>& quoted);
json directMessage(const StoredMessage& message);
json channelMessage(const StoredMessage& message, const GuildRow& guild, const ChannelRow& channel);
json page(const MessagePage& page, json messages);

}  // namespace murmelo::chat_records
