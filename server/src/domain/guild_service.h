// Guilds and their channels: creating within the quotas, deleting, leaving, and the guild part of the
// social snapshot as each member sees it.
#pragma once
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/community_events.h"
#include "domain/server_settings.h"
#include "domain/voice_service.h"
#include "store/guild_store.h"
#include "store/user_rows.h"

namespace murmelo {

class GuildService {
 public:
  GuildService(GuildStore& guilds, CommunityEvents& events, VoiceService& voice, const ServerSettings& settings)
      : guilds_(guilds), events_(events), voice_(voice), settings_(settings) {}

  // Returns the new guild's record.
  [[nodiscard]] nlohmann::json create(const UserRow& caller, const nlohmann::json& body);
  void remove(const UserRow& caller, int64_t guildId);
  void leave(const UserRow& caller, int64_t guildId);
  void createChannel(const UserRow& caller, int64_t guildId, const nlohmann::json& body);
  void deleteChannel(const UserRow& caller, int64_t channelId);

  // The `guilds` object of the social snapshot.
  [[nodiscard]] nlohmann::json snapshotSection(const UserRow& caller);
  [[nodiscard]] bool shareGuild(int64_t userId, int64_t otherId) { return guilds_.shareGuild(userId, otherId); }
  [[nodiscard]] std::vector<int64_t> coMemberIds(int64_t userId) { return guilds_.coMemberIds(userId); }

 private:
  nlohmann::json guildRecords(const GuildOverview& overview) const;

  GuildStore& guilds_;
  CommunityEvents& events_;
  VoiceService& voice_;
  const ServerSettings& settings_;
};

}  // namespace murmelo
