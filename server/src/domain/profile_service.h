// The own profile (nickname, avatar, about, activity) and looking at other users' profiles.
#pragma once
#include <cstdint>

#include <nlohmann/json.hpp>

#include "domain/fanout_port.h"
#include "domain/social_service.h"
#include "domain/voice_service.h"
#include "store/store.h"
#include "util/rate_limiter.h"

namespace murmelo {

class ProfileService {
 public:
  ProfileService(Store& store, FanOutPort& bus, SocialService& social, VoiceService& voice, RateLimiter& limiter)
      : store_(store), bus_(bus), social_(social), voice_(voice), limiter_(limiter) {}

  UserRow update(const UserRow& caller, const nlohmann::json& body);
  nlohmann::json view(const UserRow& caller, int64_t userId);

 private:
  Store& store_;
  FanOutPort& bus_;
  SocialService& social_;
  VoiceService& voice_;
  RateLimiter& limiter_;
};

}  // namespace murmelo
