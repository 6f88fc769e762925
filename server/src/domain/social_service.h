// Friends, friend requests, the social snapshot and the presence pushes that follow from them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/auth_context.h"
#include "domain/fanout_port.h"
#include "domain/guild_service.h"
#include "domain/message_service.h"
#include "store/store.h"
#include "util/rate_limiter.h"

namespace murmelo {

struct FriendRequestReply {
  bool accepted = false;
  UserRow target;
};

// What one user may see of another's profile. Presence and activity go only to the people who see them in
// their friend or member lists; the avatar also to a conversation partner, who sees it on every message.
struct ProfileAccess {
  bool visible = false;  // otherwise the profile answers 404
  bool avatar = false;
  bool presence = false;  // online flag and activity
  Relation relation = Relation::None;
};

class SocialService {
 public:
  SocialService(Store& store, FanOutPort& bus, RateLimiter& limiter, GuildService& guilds, MessageService& messages)
      : store_(store), bus_(bus), limiter_(limiter), guilds_(guilds), messages_(messages) {}

  nlohmann::json snapshot(const UserRow& caller);
  FriendRequestReply requestByCode(const UserRow& caller, const nlohmann::json& body);
  // From a profile: only towards users the caller may see.
  FriendRequestReply requestById(const UserRow& caller, int64_t targetId);
  void respond(const UserRow& caller, int64_t requestId, const nlohmann::json& body);
  void removeFriend(const UserRow& caller, int64_t otherId);

  // Whether and how much of target's profile caller may see (and whether they may befriend target from it).
  [[nodiscard]] ProfileAccess profileAccess(const UserRow& caller, const UserRow& target);
  // Users who see this user's presence and profile: friends and guild co-members.
  std::vector<int64_t> presenceAudience(int64_t userId);
  // A user's presence, name, avatar or activity changed.
  void announcePresence(int64_t userId);
  bool isOnline(const UserRow& user) const;
  bool isOnline(int64_t userId, bool isBot) const;

 private:
  FriendRequestReply sendRequest(const UserRow& caller, const UserRow& target);
  void limitFriendRequests(const UserRow& caller);
  void refresh(const std::vector<int64_t>& userIds, std::string_view reason, std::string_view fromName = {});

  Store& store_;
  FanOutPort& bus_;
  RateLimiter& limiter_;
  GuildService& guilds_;
  MessageService& messages_;
};

}  // namespace murmelo
