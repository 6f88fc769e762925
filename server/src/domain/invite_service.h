// Getting people into a guild: personal invitations to friends, and invite links that managers make,
// list and revoke and that anybody signed in can use while they are active.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "domain/community_events.h"
#include "domain/server_settings.h"
#include "store/guild_store.h"
#include "store/store.h"

namespace murmelo {

// The guild an active link leads to.
struct LinkTarget {
  int64_t guildId = 0;
  std::string guildName;
};

class InviteService {
 public:
  InviteService(Store& store, GuildStore& guilds, CommunityEvents& events, const ServerSettings& settings)
      : store_(store), guilds_(guilds), events_(events), settings_(settings) {}

  void inviteFriend(const UserRow& caller, int64_t guildId, const nlohmann::json& body);
  void respond(const UserRow& caller, int64_t inviteId, const nlohmann::json& body);

  [[nodiscard]] nlohmann::json links(const UserRow& caller, int64_t guildId);
  [[nodiscard]] nlohmann::json createLink(const UserRow& caller, int64_t guildId, const nlohmann::json& body);
  void revokeLink(const UserRow& caller, int64_t guildId, std::string_view code);
  // What an active link leads to: the guild's id and name, and whether the caller is already in it.
  [[nodiscard]] nlohmann::json previewLink(const UserRow& caller, std::string_view code);
  // The guild behind an active link; nullopt for an unknown, revoked, expired or used-up one.
  [[nodiscard]] std::optional<LinkTarget> activeLinkTarget(std::string_view code);
  // Joins the link's guild (a member already in it just gets the id back); returns the guild id.
  [[nodiscard]] int64_t joinByLink(const UserRow& caller, std::string_view code);

 private:
  Store& store_;
  GuildStore& guilds_;
  CommunityEvents& events_;
  const ServerSettings& settings_;
};

}  // namespace murmelo
