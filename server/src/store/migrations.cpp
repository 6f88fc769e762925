#include "store/migrations.h"

#include <iterator>

namespace murmelo {
namespace {

// Append new steps at the end; never edit a step that has shipped.
const char* const kSteps[] = {
    // 1: accounts, sessions, friends
    R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  login TEXT NOT NULL,
  login_lower TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL,
  avatar TEXT NOT NULL DEFAULT '',
  about TEXT NOT NULL DEFAULT '',
  activity_type TEXT NOT NULL DEFAULT '',
  activity_text TEXT NOT NULL DEFAULT '',
  friend_code TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL DEFAULT '',
  is_admin INTEGER NOT NULL DEFAULT 0,
  must_change_password INTEGER NOT NULL DEFAULT 0,
  is_bot INTEGER NOT NULL DEFAULT 0,
  bot_kind TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  last_login_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  last_used_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE friendships (
  user_a INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  user_b INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (user_a, user_b),
  CHECK (user_a < user_b)
);
CREATE INDEX friendships_by_b ON friendships(user_b);
CREATE TABLE friend_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  from_user INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  to_user INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  UNIQUE (from_user, to_user)
);
CREATE INDEX friend_requests_by_target ON friend_requests(to_user);
)sql",
};

}  // namespace

void migrateSchema(sqlite::Database& db) {
  sqlite::Statement version(db, "PRAGMA user_version");
  version.step();
  const int64_t current = version.integer(0);
  const int64_t total = static_cast<int64_t>(std::size(kSteps));
  if (current > total) throw sqlite::Error("database was written by a newer server version");
  for (int64_t step = current; step < total; ++step) {
    sqlite::Transaction tx(db);
    db.exec(kSteps[step]);
    db.exec(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
    tx.commit();
  }
}

}  // namespace murmelo
