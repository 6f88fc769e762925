// The stores behind guilds and messages, handed to the application together.
#pragma once
#include <memory>

#include "store/guild_store.h"
#include "store/message_store.h"

namespace murmelo {

struct ChatStores {
  std::unique_ptr<GuildStore> guilds;
  std::unique_ptr<MessageStore> messages;
};

}  // namespace murmelo
