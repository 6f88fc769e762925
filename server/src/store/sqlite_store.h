// Store over one SQLite database in WAL mode. One connection guarded by a mutex: calls are short, and the
// expensive work (password hashing) happens outside the store.
#pragma once
#include <mutex>
#include <string>

#include "store/sqlite_db.h"
#include "store/store.h"

namespace murmelo {

class SqliteStore final : public Store {
 public:
  // path ":memory:" gives a private in-memory database (tools and fuzzing).
  // busyTimeoutMs: how long a write waits for another process's write lock before failing.
  explicit SqliteStore(const std::string& path, int busyTimeoutMs = 5000);

  CreateUserResult createUser(const NewUser& user, int64_t& newId) override;
  std::optional<UserRow> userById(int64_t id) override;
  std::optional<UserRow> userByLogin(std::string_view login) override;
  std::optional<UserRow> userByFriendCode(std::string_view code) override;
  std::vector<UserRow> listHumans() override;
  void updateProfile(int64_t userId, const ProfileFields& fields) override;
  void setPassword(int64_t userId, const std::string& passwordHash, bool mustChange) override;
  int64_t countAdmins() override;
  AdminChangeResult setAdmin(int64_t userId, bool isAdmin, int64_t expectedAdmins) override;
  void recordLogin(int64_t userId, int64_t now) override;

  int64_t createSession(int64_t userId, const std::string& tokenHash, int64_t now, int64_t expiresAt) override;
  std::optional<SessionRow> sessionByTokenHash(const std::string& tokenHash) override;
  std::optional<SessionRow> sessionById(int64_t sessionId) override;
  void touchSession(int64_t sessionId, int64_t now, int64_t expiresAt) override;
  void deleteSession(int64_t sessionId) override;
  std::vector<int64_t> deleteUserSessions(int64_t userId, int64_t keepSessionId) override;
  int64_t countLiveSessions(int64_t userId, int64_t now) override;
  void deleteExpiredSessions(int64_t now) override;
  void checkpoint() override;

  Relation relation(int64_t userId, int64_t otherId) override;
  FriendRequestOutcome requestFriendship(int64_t fromId, int64_t toId, int64_t now) override;
  bool addFriendship(int64_t userId, int64_t otherId, int64_t now) override;
  std::optional<FriendRequestRow> friendRequestById(int64_t requestId) override;
  bool answerFriendRequest(int64_t requestId, int64_t addresseeId, bool accept, int64_t now) override;
  bool removeFriendship(int64_t userId, int64_t otherId) override;
  std::vector<int64_t> friendIdsOf(int64_t userId) override;
  SocialLists socialLists(int64_t userId) override;

 private:
  Relation relationLocked(int64_t userId, int64_t otherId);
  void befriendLocked(int64_t a, int64_t b, int64_t now);
  std::vector<PendingRequestRow> requestsLocked(int64_t userId, bool incoming);

  std::mutex mutex_;
  sqlite::Database db_;
};

}  // namespace murmelo
