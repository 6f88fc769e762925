// JSON shapes of the user records the client reads: the own account, the administration list, friends,
// friend requests and profiles. Every field is always sent ("" / 0 / false, never null).
#pragma once
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/user_rows.h"

namespace murmelo::user_records {

using nlohmann::json;

// The caller's own account (login included).
json account(const UserRow& user);
json adminUser(const UserRow& user, bool online, bool self, int64_t activeSessions);
json friendEntry(const FriendRow& friendRow, bool online);
// A pending request in either direction: the id to answer it by and the user on the other end.
json pendingRequest(const PendingRequestRow& request);
// Somebody else's public face (never the login).
json profile(const UserRow& user, bool online, Relation relation);
std::string_view relationName(Relation relation);

}  // namespace murmelo::user_records
