// Guilds and their channels: creating within the quotas, deleting, leaving, and the guild part of the
// social snapshot as each member sees it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/community_events.h"
#include "domain/server_settings.h"
#include "domain/voice_service.h"
#include "store/guild_store.h"
#include "store/user_rows.h"
#include "util/rate_limiter.h"

namespace murmelo {

class GuildService {
 public:
  GuildService(GuildStore& guilds, CommunityEvents& events, VoiceService& voice, RateLimiter& limiter,
               const ServerSettings& settings)
      : guilds_(guilds), events_(events), voice_(voice), limiter_(limiter), settings_(settings) {}

  // Returns the new guild's record.
  [[nodiscard]] nlohmann::json create(const UserRow& caller, const nlohmann::json& body);
  void remove(const UserRow& caller, int64_t guildId);
  void leave(const UserRow& caller, int64_t guildId);
  // Counts the attempt against the caller's and the address's limits, then checks input, rights and the
  // quota without writing; true when the channel will need its password hashed. Cheap: run it before any
  // hashing, so refusals never cost an Argon2id run.
  [[nodiscard]] bool admitChannel(const UserRow& caller, const std::string& address, int64_t guildId,
                                  const nlohmann::json& body);
  void createChannel(const UserRow& caller, int64_t guildId, const nlohmann::json& body);
  void deleteChannel(const UserRow& caller, int64_t channelId);

  // The `guilds` object of the social snapshot.
  [[nodiscard]] nlohmann::json snapshotSection(const UserRow& caller);
  [[nodiscard]] bool shareGuild(int64_t userId, int64_t otherId) { return guilds_.shareGuild(userId, otherId); }
  [[nodiscard]] std::vector<int64_t> coMemberIds(int64_t userId) { return guilds_.coMemberIds(userId); }

 private:
  struct ChannelDraft {
    NewChannel channel;
    std::string password;
    int limit = 0;
  };
  // The validated channel, its password and its kind's limit; throws when it may not be created now.
  ChannelDraft draftChannel(const UserRow& caller, int64_t guildId, const nlohmann::json& body);
  nlohmann::json guildRecords(const GuildOverview& overview) const;

  GuildStore& guilds_;
  CommunityEvents& events_;
  VoiceService& voice_;
  RateLimiter& limiter_;
  const ServerSettings& settings_;
};

}  // namespace murmelo
