// Plain rows of users, sessions and friendships that the Store hands to the domain layer. Times are seconds
// since the epoch.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/upload_store.h"

namespace murmelo {

struct UserRow {
  int64_t id = 0;
  std::string login;
  std::string nickname;
  std::string avatar;
  std::string about;
  std::string activityType;
  std::string activityText;
  std::string friendCode;
  std::string passwordHash;  // empty for bot accounts, which cannot sign in
  bool isAdmin = false;
  bool mustChangePassword = false;
  bool isBot = false;
  std::string botKind;
  int64_t createdAt = 0;
  int64_t lastLoginAt = 0;
};

struct NewUser {
  std::string login;
  std::string nickname;
  std::string friendCode;
  std::string passwordHash;
  bool isAdmin = false;
  bool mustChangePassword = false;
  int64_t createdAt = 0;
  int64_t lastLoginAt = 0;
};

struct ProfileFields {
  std::string nickname;
  std::string avatar;  // an upload address, or empty
  std::string about;
  std::string activityType;
  std::string activityText;
  // A new avatar picture, stored in the same transaction; avatar is then its address.
  std::optional<UploadFile> newAvatar;
};

struct SessionRow {
  int64_t id = 0;
  int64_t userId = 0;
  int64_t createdAt = 0;
  int64_t lastUsedAt = 0;
  int64_t expiresAt = 0;
};

struct FriendRequestRow {
  int64_t id = 0;
  int64_t fromUserId = 0;
  int64_t toUserId = 0;
  int64_t createdAt = 0;
};

// A friend as the friend list shows them.
struct FriendRow {
  int64_t id = 0;
  std::string nickname;
  std::string friendCode;
  std::string avatar;
  std::string activityType;
  std::string activityText;
  bool isBot = false;
  std::string botKind;
};

// A pending friend request and the user on its other end.
struct PendingRequestRow {
  int64_t requestId = 0;
  int64_t userId = 0;
  std::string nickname;
  std::string friendCode;
};

// Everything the social snapshot needs from storage, read at one moment.
struct SocialLists {
  std::vector<FriendRow> friends;           // oldest friendship first
  std::vector<PendingRequestRow> incoming;  // by request id
  std::vector<PendingRequestRow> outgoing;
};

// The relation between two users, seen from the first.
enum class Relation { None, Friends, Outgoing, Incoming };

enum class CreateUserResult { Created, LoginTaken, FriendCodeTaken };

enum class FriendRequestOutcome {
  Requested,      // a new pending request
  BecameFriends,  // the other side had asked already
  AlreadyFriends,
  AlreadyRequested,
};

enum class AdminChangeResult {
  Changed,
  Unchanged,
  NotFound,
  CountChanged,  // another change of administrators came first; read the count again
};

}  // namespace murmelo
