// The stores behind guilds, messages and their pictures, handed to the application together.
#pragma once
#include <memory>

#include "store/guild_store.h"
#include "store/message_store.h"
#include "store/upload_store.h"

namespace murmelo {

struct ChatStores {
  std::unique_ptr<GuildStore> guilds;
  std::unique_ptr<MessageStore> messages;
  std::unique_ptr<UploadStore> uploads;
};

}  // namespace murmelo
