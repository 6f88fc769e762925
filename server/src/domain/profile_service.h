// The own profile (nickname, avatar, about, activity) and looking at other users' profiles.
#pragma once
#include <cstdint>

#include <nlohmann/json.hpp>

#include "domain/social_service.h"
#include "realtime/realtime_bus.h"
#include "store/store.h"

namespace murmelo {

class ProfileService {
 public:
  ProfileService(Store& store, realtime::RealtimeBus& bus, SocialService& social)
      : store_(store), bus_(bus), social_(social) {}

  UserRow update(const UserRow& caller, const nlohmann::json& body);
  nlohmann::json view(const UserRow& caller, int64_t userId);

 private:
  Store& store_;
  realtime::RealtimeBus& bus_;
  SocialService& social_;
};

}  // namespace murmelo
