// The storage interface the domain layer uses. Each call is atomic (check-and-change pairs run in one
// transaction), so an implementation over another database only has to keep that promise.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/user_rows.h"

namespace murmelo {

class Store {
 public:
  virtual ~Store() = default;

  // Users
  [[nodiscard]] virtual CreateUserResult createUser(const NewUser& user, int64_t& newId) = 0;
  [[nodiscard]] virtual std::optional<UserRow> userById(int64_t id) = 0;
  [[nodiscard]] virtual std::optional<UserRow> userByLogin(std::string_view login) = 0;  // case-insensitive
  [[nodiscard]] virtual std::optional<UserRow> userByFriendCode(std::string_view code) = 0;
  [[nodiscard]] virtual std::vector<UserRow> listHumans() = 0;  // every account but bots, by id
  virtual void updateProfile(int64_t userId, const ProfileFields& fields) = 0;
  virtual void setPassword(int64_t userId, const std::string& passwordHash, bool mustChange) = 0;
  [[nodiscard]] virtual int64_t countAdmins() = 0;
  // Changes the flag only while the number of administrators is still expectedAdmins (read by the caller
  // with countAdmins), so a rule about that number holds under concurrent changes.
  [[nodiscard]] virtual AdminChangeResult setAdmin(int64_t userId, bool isAdmin, int64_t expectedAdmins) = 0;
  virtual void recordLogin(int64_t userId, int64_t now) = 0;

  // Sessions (tokens are stored only as their hash)
  virtual int64_t createSession(int64_t userId, const std::string& tokenHash, int64_t now, int64_t expiresAt) = 0;
  [[nodiscard]] virtual std::optional<SessionRow> sessionByTokenHash(const std::string& tokenHash) = 0;
  [[nodiscard]] virtual std::optional<SessionRow> sessionById(int64_t sessionId) = 0;
  virtual void touchSession(int64_t sessionId, int64_t now, int64_t expiresAt) = 0;
  virtual void deleteSession(int64_t sessionId) = 0;
  // Deletes every session of the user except keepSessionId (0 keeps none); returns the deleted ids.
  virtual std::vector<int64_t> deleteUserSessions(int64_t userId, int64_t keepSessionId) = 0;
  [[nodiscard]] virtual int64_t countLiveSessions(int64_t userId, int64_t now) = 0;
  virtual void deleteExpiredSessions(int64_t now) = 0;

  // Makes every committed change durable in the main storage (SQLite: a WAL checkpoint); at shutdown.
  virtual void checkpoint() = 0;

  // Friends
  [[nodiscard]] virtual Relation relation(int64_t userId, int64_t otherId) = 0;
  // One transaction: a pending request in the other direction makes both friends instead.
  [[nodiscard]] virtual FriendRequestOutcome requestFriendship(int64_t fromId, int64_t toId, int64_t now) = 0;
  // Makes both friends at once and drops pending requests between them; false when they already were.
  [[nodiscard]] virtual bool addFriendship(int64_t userId, int64_t otherId, int64_t now) = 0;
  [[nodiscard]] virtual std::optional<FriendRequestRow> friendRequestById(int64_t requestId) = 0;
  // Removes the request addressed to addresseeId; on accept both become friends. False when no such request.
  [[nodiscard]] virtual bool answerFriendRequest(int64_t requestId, int64_t addresseeId, bool accept, int64_t now) = 0;
  [[nodiscard]] virtual bool removeFriendship(int64_t userId, int64_t otherId) = 0;
  [[nodiscard]] virtual std::vector<int64_t> friendIdsOf(int64_t userId) = 0;
  // The user's friends and pending requests both ways, each list in one query.
  [[nodiscard]] virtual SocialLists socialLists(int64_t userId) = 0;
};

}  // namespace murmelo
