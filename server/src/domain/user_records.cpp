/*
 * Turns store rows into the JSON objects the client reads, one function per shape. Each function
 * copies only the fields listed for its view. The login appears in the account and admin shapes,
 * but not in friend entries, requests or profiles. Online flags, the self flag, session counts and
 * the relation are passed in by the caller; none of them is looked up here.
 */
#include "domain/user_records.h"

namespace murmelo::user_records {

json account(const UserRow& u) {
  // Unlike the profile shape, this one carries the login, the admin flag and the password-change
  // flag.
  return json{{"id", u.id},
              {"login", u.login},
              {"nickname", u.nickname},
              {"avatar", u.avatar},
              {"about", u.about},
              {"activityType", u.activityType},
              {"activityText", u.activityText},
              {"isAdmin", u.isAdmin},
              {"mustChangePassword", u.mustChangePassword},
              {"friendCode", u.friendCode}};
}

json adminUser(const UserRow& u, bool online, bool self, int64_t activeSessions) {
  // online, self and activeSessions come from the caller; createdAt and lastLoginAt are copied
  // from the row as they are.
  return json{{"id", u.id},
              {"login", u.login},
              {"nickname", u.nickname},
              {"isAdmin", u.isAdmin},
              {"online", online},
              {"mustChangePassword", u.mustChangePassword},
              {"self", self},
              {"createdAt", u.createdAt},
              {"lastLoginAt", u.lastLoginAt},
              {"activeSessions", activeSessions}};
}

// Filled in place: the friend list can be long, and brace-built objects cost a temporary per member.
json friendEntry(const FriendRow& f, bool online) {
  // Each key is emplaced once into a fresh object, so none is skipped as a duplicate.
  json entry(json::value_t::object);
  auto& members = entry.get_ref<json::object_t&>();
  members.emplace("id", f.id);
  members.emplace("nickname", f.nickname);
  members.emplace("friendCode", f.friendCode);
  members.emplace("avatar", f.avatar);
  members.emplace("online", online);
  members.emplace("activityType", f.activityType);
  members.emplace("activityText", f.activityText);
  members.emplace("isBot", f.isBot);
  members.emplace("botKind", f.botKind);
  return entry;
}

json pendingRequest(const PendingRequestRow& r) {
  // id is the other user's id, while requestId is the value that respond takes.
  return json{{"requestId", r.requestId}, {"id", r.userId}, {"nickname", r.nickname}, {"friendCode", r.friendCode}};
}

std::string_view relationName(Relation relation) {
  // None breaks out to the shared fallback below, so any other value also yields "none".
  switch (relation) {
    case Relation::Friends: return "friends";
    case Relation::Outgoing: return "outgoing";
    case Relation::Incoming: return "incoming";
    case Relation::None: break;
  }
  return "none";
}

json profile(const UserRow& u, bool online, Relation relation) {
  // The relation goes out as its name string through relationName, not as the enum's number.
  return json{{"id", u.id},
              {"nickname", u.nickname},
              {"friendCode", u.friendCode},
              {"avatar", u.avatar},
              {"about", u.about},
              {"online", online},
              {"activityType", u.activityType},
              {"activityText", u.activityText},
              {"friendship", relationName(relation)},
              {"isBot", u.isBot},
              {"botKind", u.botKind}};
}

}  // namespace murmelo::user_records
