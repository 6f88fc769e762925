/*
 * Maps store rows to the JSON objects sent to clients, with each function choosing which fields
 * one view exposes. The account view adds the login, the admin flag and the password-change flag.
 * The admin view adds creation and last-login times and a session count. Friend entries and
 * profiles leave out the login and admin state but carry the bot fields. Request entries pair the
 * request id with the other user's id, nickname and friend code.
 */
#include "domain/records.h"

namespace murmelo::records {

json account(const UserRow& u) {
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

json friendEntry(const UserRow& u, bool online) {
  return json{{"id", u.id},
              {"nickname", u.nickname},
              {"friendCode", u.friendCode},
              {"avatar", u.avatar},
              {"online", online},
              {"activityType", u.activityType},
              {"activityText", u.activityText},
              {"isBot", u.isBot},
              {"botKind", u.botKind}};
}

json incomingRequest(const FriendRequestRow& r, const UserRow& from) {
  return json{{"requestId", r.id}, {"id", from.id}, {"nickname", from.nickname}, {"friendCode", from.friendCode}};
}

json outgoingRequest(const FriendRequestRow& r, const UserRow& to) {
  return json{{"requestId", r.id}, {"id", to.id}, {"nickname", to.nickname}, {"friendCode", to.friendCode}};
}

// None, and any value outside the three named relations, falls through to "none".
std::string_view relationName(Relation relation) {
  switch (relation) {
    case Relation::Friends: return "friends";
    case Relation::Outgoing: return "outgoing";
    case Relation::Incoming: return "incoming";
    case Relation::None: break;
  }
  return "none";
}

// The profile view adds "about" and the friendship name to the friend-entry fields.
json profile(const UserRow& u, bool online, Relation relation) {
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

}  // namespace murmelo::records
