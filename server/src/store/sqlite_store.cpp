/*
 * Keeps users, login sessions and friendships in one SQLite connection that the constructor opens,
 * configures and migrates. Each public method holds mutex_ for its whole run. Methods that read
 * before they write do both inside one sqlite::Transaction and return before commit when a check
 * fails. Methods ending in Locked expect the lock to be held already, so requestFriendship,
 * addFriendship and answerFriendRequest can combine relationLocked and befriendLocked in one
 * transaction. Each friendship is stored once per pair with the smaller id in user_a, so every
 * lookup orders its two ids first.
 */
#include "store/sqlite_store.h"

#include <algorithm>

#include "store/migrations.h"
#include "store/sqlite_uploads.h"
#include "util/text.h"

namespace murmelo {
namespace {

using sqlite::Statement;
using Lock = std::lock_guard<std::mutex>;

// The order must match the offsets readUser reads, so a column added here goes in at the same
// place there.
constexpr const char* kUserColumns =
    "u.id, u.login, u.nickname, u.avatar, u.about, u.activity_type, u.activity_text, u.friend_code, "
    "u.password_hash, u.is_admin, u.must_change_password, u.is_bot, u.bot_kind, u.created_at, u.last_login_at";

// offset is the index of u.id in the row, so a query with other columns ahead of these can still
// use this; every caller here passes 0.
UserRow readUser(const Statement& s, int offset = 0) {
  UserRow u;
  u.id = s.integer(offset + 0);
  u.login = s.text(offset + 1);
  u.nickname = s.text(offset + 2);
  u.avatar = s.text(offset + 3);
  u.about = s.text(offset + 4);
  u.activityType = s.text(offset + 5);
  u.activityText = s.text(offset + 6);
  u.friendCode = s.text(offset + 7);
  u.passwordHash = s.text(offset + 8);
  u.isAdmin = s.boolean(offset + 9);
  u.mustChangePassword = s.boolean(offset + 10);
  u.isBot = s.boolean(offset + 11);
  u.botKind = s.text(offset + 12);
  u.createdAt = s.integer(offset + 13);
  u.lastLoginAt = s.integer(offset + 14);
  return u;
}

// where is appended after the alias u, so it may also carry ORDER BY, as listHumans does.
std::string userQuery(const char* where) { return std::string("SELECT ") + kUserColumns + " FROM users u " + where; }

}  // namespace

SqliteStore::SqliteStore(const std::string& path, int busyTimeoutMs) : db_(path) {
  db_.setBusyTimeout(busyTimeoutMs);
  // Every database except the in-memory one is switched to WAL.
  if (path != ":memory:") db_.exec("PRAGMA journal_mode=WAL");
  db_.exec("PRAGMA foreign_keys=ON");
  db_.exec("PRAGMA synchronous=NORMAL");
  migrateSchema(db_);
}

CreateUserResult SqliteStore::createUser(const NewUser& user, int64_t& newId) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  {
    // Logins compare through the ASCII-lowercased copy in login_lower, so Alice counts as taken
    // once alice exists.
    Statement taken(db_, "SELECT 1 FROM users WHERE login_lower = ?");
    taken.bind(1, text::asciiLower(user.login));
    // Returning here leaves the transaction uncommitted and newId untouched; newId is written only
    // for Created.
    if (taken.step()) return CreateUserResult::LoginTaken;
  }
  {
    Statement taken(db_, "SELECT 1 FROM users WHERE friend_code = ?");
    taken.bind(1, user.friendCode);
    if (taken.step()) return CreateUserResult::FriendCodeTaken;
  }
  Statement insert(db_,
                   "INSERT INTO users (login, login_lower, nickname, friend_code, password_hash, is_admin, "
                   "must_change_password, created_at, last_login_at) VALUES (?,?,?,?,?,?,?,?,?)");
  insert.bind(1, user.login)
      .bind(2, text::asciiLower(user.login))
      .bind(3, user.nickname)
      .bind(4, user.friendCode)
      .bind(5, user.passwordHash)
      .bind(6, user.isAdmin)
      .bind(7, user.mustChangePassword)
      .bind(8, user.createdAt)
      .bind(9, user.lastLoginAt)
      .run();
  // Read before commit, while this connection's last insert is still the user row.
  newId = db_.lastInsertId();
  tx.commit();
  return CreateUserResult::Created;
}

std::optional<UserRow> SqliteStore::userById(int64_t id) {
  Lock lock(mutex_);
  Statement s(db_, userQuery("WHERE u.id = ?"));
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return readUser(s);
}

std::optional<UserRow> SqliteStore::userByLogin(std::string_view login) {
  Lock lock(mutex_);
  Statement s(db_, userQuery("WHERE u.login_lower = ?"));
  s.bind(1, text::asciiLower(login));
  if (!s.step()) return std::nullopt;
  return readUser(s);
}

std::optional<UserRow> SqliteStore::userByFriendCode(std::string_view code) {
  Lock lock(mutex_);
  Statement s(db_, userQuery("WHERE u.friend_code = ?"));
  s.bind(1, code);
  if (!s.step()) return std::nullopt;
  return readUser(s);
}

std::vector<UserRow> SqliteStore::listHumans() {
  Lock lock(mutex_);
  Statement s(db_, userQuery("WHERE u.is_bot = 0 ORDER BY u.id"));
  std::vector<UserRow> out;
  while (s.step()) out.push_back(readUser(s));
  return out;
}

void SqliteStore::updateProfile(int64_t userId, const ProfileFields& f) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  // The new picture goes in first, in the same transaction, so the upload and the profile change
  // are committed together.
  if (f.newAvatar) insertUpload(db_, *f.newAvatar);
  {
    // The schema's trigger drops the picture of a replaced avatar.
    Statement s(db_,
                "UPDATE users SET nickname = ?, avatar = ?, about = ?, activity_type = ?, activity_text = ? "
                "WHERE id = ?");
    s.bind(1, f.nickname).bind(2, f.avatar).bind(3, f.about).bind(4, f.activityType).bind(5, f.activityText);
    s.bind(6, userId).run();
  }
  tx.commit();
}

void SqliteStore::setPassword(int64_t userId, const std::string& passwordHash, bool mustChange) {
  Lock lock(mutex_);
  Statement s(db_, "UPDATE users SET password_hash = ?, must_change_password = ? WHERE id = ?");
  s.bind(1, passwordHash).bind(2, mustChange).bind(3, userId).run();
}

int64_t SqliteStore::countAdmins() {
  Lock lock(mutex_);
  Statement count(db_, "SELECT COUNT(*) FROM users WHERE is_admin = 1");
  count.step();
  return count.integer(0);
}

// expectedAdmins is the admin count the caller saw, for example from countAdmins. If the count
// differs now, nothing is written and CountChanged is returned. Bots are never found, because the
// lookup requires is_bot = 0, and a call that would change nothing returns Unchanged before the
// count is checked.
AdminChangeResult SqliteStore::setAdmin(int64_t userId, bool isAdmin, int64_t expectedAdmins) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  Statement current(db_, "SELECT is_admin FROM users WHERE id = ? AND is_bot = 0");
  current.bind(1, userId);
  if (!current.step()) return AdminChangeResult::NotFound;
  if (current.boolean(0) == isAdmin) return AdminChangeResult::Unchanged;
  Statement count(db_, "SELECT COUNT(*) FROM users WHERE is_admin = 1");
  count.step();
  if (count.integer(0) != expectedAdmins) return AdminChangeResult::CountChanged;
  Statement update(db_, "UPDATE users SET is_admin = ? WHERE id = ?");
  update.bind(1, isAdmin).bind(2, userId).run();
  tx.commit();
  return AdminChangeResult::Changed;
}

void SqliteStore::recordLogin(int64_t userId, int64_t now) {
  Lock lock(mutex_);
  Statement s(db_, "UPDATE users SET last_login_at = ? WHERE id = ?");
  s.bind(1, now).bind(2, userId).run();
}

// last_used_at starts equal to created_at; returns the new session's row id.
int64_t SqliteStore::createSession(int64_t userId, const std::string& tokenHash, int64_t now, int64_t expiresAt) {
  Lock lock(mutex_);
  Statement s(db_,
              "INSERT INTO sessions (user_id, token_hash, created_at, last_used_at, expires_at) VALUES (?,?,?,?,?)");
  s.bind(1, userId).bind(2, tokenHash).bind(3, now).bind(4, now).bind(5, expiresAt).run();
  return db_.lastInsertId();
}

// Looks a session up by its stored token hash. Expiry is not compared here, so callers check
// expires_at themselves.
std::optional<SessionRow> SqliteStore::sessionByTokenHash(const std::string& tokenHash) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT id, user_id, created_at, last_used_at, expires_at FROM sessions WHERE token_hash = ?");
  s.bind(1, tokenHash);
  if (!s.step()) return std::nullopt;
  return SessionRow{s.integer(0), s.integer(1), s.integer(2), s.integer(3), s.integer(4)};
}

std::optional<SessionRow> SqliteStore::sessionById(int64_t sessionId) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT id, user_id, created_at, last_used_at, expires_at FROM sessions WHERE id = ?");
  s.bind(1, sessionId);
  if (!s.step()) return std::nullopt;
  return SessionRow{s.integer(0), s.integer(1), s.integer(2), s.integer(3), s.integer(4)};
}

// Moves both the last use and the expiry; an unknown id changes nothing.
void SqliteStore::touchSession(int64_t sessionId, int64_t now, int64_t expiresAt) {
  Lock lock(mutex_);
  Statement s(db_, "UPDATE sessions SET last_used_at = ?, expires_at = ? WHERE id = ?");
  s.bind(1, now).bind(2, expiresAt).bind(3, sessionId).run();
}

void SqliteStore::deleteSession(int64_t sessionId) {
  Lock lock(mutex_);
  Statement s(db_, "DELETE FROM sessions WHERE id = ?");
  s.bind(1, sessionId).run();
}

// The ids are collected before the delete, in one transaction, so the returned list is exactly the
// removed sessions; the session keepSessionId survives.
std::vector<int64_t> SqliteStore::deleteUserSessions(int64_t userId, int64_t keepSessionId) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  std::vector<int64_t> ids;
  {
    Statement s(db_, "SELECT id FROM sessions WHERE user_id = ? AND id != ?");
    s.bind(1, userId).bind(2, keepSessionId);
    while (s.step()) ids.push_back(s.integer(0));
  }
  Statement del(db_, "DELETE FROM sessions WHERE user_id = ? AND id != ?");
  del.bind(1, userId).bind(2, keepSessionId).run();
  tx.commit();
  return ids;
}

// A session whose expires_at equals now is already expired: it is not counted here, and
// deleteExpiredSessions removes it.
int64_t SqliteStore::countLiveSessions(int64_t userId, int64_t now) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT COUNT(*) FROM sessions WHERE user_id = ? AND expires_at > ?");
  s.bind(1, userId).bind(2, now);
  s.step();
  return s.integer(0);
}

void SqliteStore::deleteExpiredSessions(int64_t now) {
  Lock lock(mutex_);
  Statement s(db_, "DELETE FROM sessions WHERE expires_at <= ?");
  s.bind(1, now).run();
}

// TRUNCATE copies the write-ahead log back into the database and empties the log file.
void SqliteStore::checkpoint() {
  Lock lock(mutex_);
  db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The caller holds mutex_. A friendship wins over any request; otherwise the direction of the
// first matching request decides. Example: a request from 7 to 3 gives Outgoing for relation(7, 3)
// and Incoming for relation(3, 7).
Relation SqliteStore::relationLocked(int64_t userId, int64_t otherId) {
  {
    Statement s(db_, "SELECT 1 FROM friendships WHERE user_a = ? AND user_b = ?");
    s.bind(1, std::min(userId, otherId)).bind(2, std::max(userId, otherId));
    if (s.step()) return Relation::Friends;
  }
  Statement s(db_,
              "SELECT from_user FROM friend_requests WHERE (from_user = ? AND to_user = ?) OR "
              "(from_user = ? AND to_user = ?)");
  s.bind(1, userId).bind(2, otherId).bind(3, otherId).bind(4, userId);
  if (!s.step()) return Relation::None;
  return s.integer(0) == userId ? Relation::Outgoing : Relation::Incoming;
}

Relation SqliteStore::relation(int64_t userId, int64_t otherId) {
  Lock lock(mutex_);
  return relationLocked(userId, otherId);
}

// Clears requests in both directions, then adds the pair ordered small to large. OR IGNORE stops
// an existing friendship from failing the insert.
void SqliteStore::befriendLocked(int64_t a, int64_t b, int64_t now) {
  Statement del(db_,
                "DELETE FROM friend_requests WHERE (from_user = ? AND to_user = ?) OR (from_user = ? AND to_user = ?)");
  del.bind(1, a).bind(2, b).bind(3, b).bind(4, a).run();
  Statement ins(db_, "INSERT OR IGNORE INTO friendships (user_a, user_b, created_at) VALUES (?,?,?)");
  ins.bind(1, std::min(a, b)).bind(2, std::max(a, b)).bind(3, now).run();
}

FriendRequestOutcome SqliteStore::requestFriendship(int64_t fromId, int64_t toId, int64_t now) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  const Relation rel = relationLocked(fromId, toId);
  if (rel == Relation::Friends) return FriendRequestOutcome::AlreadyFriends;
  if (rel == Relation::Outgoing) return FriendRequestOutcome::AlreadyRequested;
  // A request toward someone who has already asked this user completes both at once, instead of
  // storing a second, opposite request.
  if (rel == Relation::Incoming) {
    befriendLocked(fromId, toId, now);
    tx.commit();
    return FriendRequestOutcome::BecameFriends;
  }
  Statement ins(db_, "INSERT INTO friend_requests (from_user, to_user, created_at) VALUES (?,?,?)");
  ins.bind(1, fromId).bind(2, toId).bind(3, now).run();
  tx.commit();
  return FriendRequestOutcome::Requested;
}

// Befriends without any request and returns false only when the two are already friends.
bool SqliteStore::addFriendship(int64_t userId, int64_t otherId, int64_t now) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  if (relationLocked(userId, otherId) == Relation::Friends) return false;
  befriendLocked(userId, otherId, now);
  tx.commit();
  return true;
}

std::optional<FriendRequestRow> SqliteStore::friendRequestById(int64_t requestId) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT id, from_user, to_user, created_at FROM friend_requests WHERE id = ?");
  s.bind(1, requestId);
  if (!s.step()) return std::nullopt;
  return FriendRequestRow{s.integer(0), s.integer(1), s.integer(2), s.integer(3)};
}

bool SqliteStore::answerFriendRequest(int64_t requestId, int64_t addresseeId, bool accept, int64_t now) {
  Lock lock(mutex_);
  sqlite::Transaction tx(db_);
  // Matching to_user means only the addressee can answer; a wrong request id or user gives false
  // and changes nothing.
  Statement s(db_, "SELECT from_user FROM friend_requests WHERE id = ? AND to_user = ?");
  s.bind(1, requestId).bind(2, addresseeId);
  if (!s.step()) return false;
  const int64_t requester = s.integer(0);
  if (accept) {
    // Accepting goes through befriendLocked, which also removes this request and any opposite one.
    befriendLocked(requester, addresseeId, now);
  } else {
    Statement del(db_, "DELETE FROM friend_requests WHERE id = ?");
    // Declining removes only this request.
    del.bind(1, requestId).run();
  }
  tx.commit();
  return true;
}

bool SqliteStore::removeFriendship(int64_t userId, int64_t otherId) {
  Lock lock(mutex_);
  Statement s(db_, "DELETE FROM friendships WHERE user_a = ? AND user_b = ?");
  // run returns the number of changed rows, so true means a friendship existed.
  return s.bind(1, std::min(userId, otherId)).bind(2, std::max(userId, otherId)).run() > 0;
}

std::vector<int64_t> SqliteStore::friendIdsOf(int64_t userId) {
  Lock lock(mutex_);
  // The friend may sit in either column. UNION merges both halves and drops any duplicate.
  Statement s(
      db_, "SELECT user_b FROM friendships WHERE user_a = ?1 UNION SELECT user_a FROM friendships WHERE user_b = ?1");
  s.bind(1, userId);
  std::vector<int64_t> out;
  while (s.step()) out.push_back(s.integer(0));
  return out;
}

// The caller holds mutex_. Incoming lists show who sent each request and outgoing lists show whom
// it went to, both in request id order.
std::vector<PendingRequestRow> SqliteStore::requestsLocked(int64_t userId, bool incoming) {
  Statement s(db_, incoming ? "SELECT r.id, u.id, u.nickname, u.friend_code FROM friend_requests r "
                              "JOIN users u ON u.id = r.from_user WHERE r.to_user = ? ORDER BY r.id"
                            : "SELECT r.id, u.id, u.nickname, u.friend_code FROM friend_requests r "
                              "JOIN users u ON u.id = r.to_user WHERE r.from_user = ? ORDER BY r.id");
  s.bind(1, userId);
  std::vector<PendingRequestRow> out;
  while (s.step()) out.push_back(PendingRequestRow{s.integer(0), s.integer(1), s.text(2), s.text(3)});
  return out;
}

SocialLists SqliteStore::socialLists(int64_t userId) {
  Lock lock(mutex_);
  SocialLists lists;
  {
    // The join condition picks the other side of each friendship row. Friends are listed in the
    // order they became friends, with ties broken by user id.
    Statement s(
        db_,
        "SELECT u.id, u.nickname, u.friend_code, u.avatar, u.activity_type, u.activity_text, u.is_bot, u.bot_kind "
        "FROM users u JOIN friendships f ON (f.user_a = ?1 AND u.id = f.user_b) OR (f.user_b = ?1 AND u.id = f.user_a) "
        "ORDER BY f.created_at, u.id");
    s.bind(1, userId);
    while (s.step()) {
      lists.friends.push_back(
          FriendRow{s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.boolean(6), s.text(7)});
    }
  }
  // All three lists are read under the same lock, so no friendship change can land between them.
  lists.incoming = requestsLocked(userId, true);
  lists.outgoing = requestsLocked(userId, false);
  return lists;
}

}  // namespace murmelo
