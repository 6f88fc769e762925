// Server administration: the user list, password resets, ending sessions and administrator rights.
// Every call re-reads the caller's flag from storage.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "domain/fanout_port.h"
#include "domain/server_settings.h"
#include "store/store.h"

namespace murmelo {

struct PasswordReset {
  std::string temporaryPassword;
  nlohmann::json user;
};

class AdminService {
 public:
  AdminService(Store& store, FanOutPort& bus, const ServerSettings& settings)
      : store_(store), bus_(bus), settings_(settings) {}

  nlohmann::json listUsers(const UserRow& caller);
  PasswordReset resetPassword(const UserRow& caller, int64_t targetId);
  void revokeSessions(const UserRow& caller, int64_t targetId);
  void setAdmin(const UserRow& caller, int64_t targetId, const nlohmann::json& body);

 private:
  UserRow requireTarget(const UserRow& caller, int64_t targetId);
  nlohmann::json adminRecord(const UserRow& user, const UserRow& caller);
  void endSessions(int64_t userId);

  Store& store_;
  FanOutPort& bus_;
  const ServerSettings& settings_;
};

}  // namespace murmelo
