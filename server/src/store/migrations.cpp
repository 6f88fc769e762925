#include "store/migrations.h"

#include <iterator>

#include "store/inline_pictures.h"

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
    // 2: guilds, channels, members, invitations, direct and channel messages
    R"sql(
CREATE TABLE guilds (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  icon TEXT NOT NULL DEFAULT '',
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  text_channel_limit INTEGER NOT NULL DEFAULT 20,
  voice_channel_limit INTEGER NOT NULL DEFAULT 20,
  created_at INTEGER NOT NULL
);
CREATE INDEX guilds_by_owner ON guilds(owner_id);
CREATE TABLE guild_members (
  guild_id INTEGER NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (guild_id, user_id)
) WITHOUT ROWID;
CREATE INDEX guild_members_by_user ON guild_members(user_id, guild_id);
CREATE TABLE channels (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  guild_id INTEGER NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('text', 'voice')),
  position INTEGER NOT NULL,
  password_hash TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX channels_by_guild ON channels(guild_id, position);
CREATE TABLE guild_invites (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  guild_id INTEGER NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
  inviter_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  invitee_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  UNIQUE (guild_id, invitee_id)
);
CREATE INDEX guild_invites_by_invitee ON guild_invites(invitee_id);
CREATE TABLE invite_links (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
  guild_id INTEGER NOT NULL REFERENCES guilds(id) ON DELETE CASCADE,
  creator_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  uses INTEGER NOT NULL DEFAULT 0,
  max_uses INTEGER NOT NULL DEFAULT 0,
  expires_at_ms INTEGER NOT NULL DEFAULT 0,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX invite_links_by_guild ON invite_links(guild_id, id);
CREATE TABLE direct_conversations (
  user_low INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  user_high INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  last_message_id INTEGER NOT NULL,
  PRIMARY KEY (user_low, user_high),
  CHECK (user_low < user_high)
) WITHOUT ROWID;
CREATE INDEX direct_conversations_by_high ON direct_conversations(user_high);
CREATE TABLE direct_messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_low INTEGER NOT NULL,
  user_high INTEGER NOT NULL,
  from_user INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  author_name TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  created_at_ms INTEGER NOT NULL,
  FOREIGN KEY (user_low, user_high) REFERENCES direct_conversations(user_low, user_high) ON DELETE CASCADE
);
CREATE INDEX direct_messages_by_pair ON direct_messages(user_low, user_high, id);
CREATE TABLE channel_messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  from_user INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  author_name TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  created_at_ms INTEGER NOT NULL
);
CREATE INDEX channel_messages_by_channel ON channel_messages(channel_id, id);
-- Substring search (any script, case-insensitive) over message texts; kept in step by triggers.
CREATE VIRTUAL TABLE direct_messages_search USING fts5(text, content='direct_messages', content_rowid='id', tokenize='trigram');
CREATE TRIGGER direct_messages_search_add AFTER INSERT ON direct_messages WHEN new.text <> '' BEGIN
  INSERT INTO direct_messages_search(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER direct_messages_search_drop AFTER DELETE ON direct_messages WHEN old.text <> '' BEGIN
  INSERT INTO direct_messages_search(direct_messages_search, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE VIRTUAL TABLE channel_messages_search USING fts5(text, content='channel_messages', content_rowid='id', tokenize='trigram');
CREATE TRIGGER channel_messages_search_add AFTER INSERT ON channel_messages WHEN new.text <> '' BEGIN
  INSERT INTO channel_messages_search(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER channel_messages_search_drop AFTER DELETE ON channel_messages WHEN old.text <> '' BEGIN
  INSERT INTO channel_messages_search(channel_messages_search, rowid, text) VALUES ('delete', old.id, old.text);
END;
)sql",
    // 3: search within one conversation or channel. Each indexed text starts with a marker naming its
    // conversation or channel, so a search asks for the marker AND the term and never walks the matches
    // of other channels.
    R"sql(
DROP TRIGGER direct_messages_search_add;
DROP TRIGGER direct_messages_search_drop;
DROP TABLE direct_messages_search;
DROP TRIGGER channel_messages_search_add;
DROP TRIGGER channel_messages_search_drop;
DROP TABLE channel_messages_search;
ALTER TABLE direct_messages ADD COLUMN search_text TEXT
  GENERATED ALWAYS AS (char(1) || user_low || char(2) || user_high || char(1) || ' ' || text) VIRTUAL;
ALTER TABLE channel_messages ADD COLUMN search_text TEXT
  GENERATED ALWAYS AS (char(1) || channel_id || char(1) || ' ' || text) VIRTUAL;
CREATE VIRTUAL TABLE direct_messages_search USING fts5(search_text, content='direct_messages', content_rowid='id', tokenize='trigram');
CREATE TRIGGER direct_messages_search_add AFTER INSERT ON direct_messages BEGIN
  INSERT INTO direct_messages_search(rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TRIGGER direct_messages_search_drop AFTER DELETE ON direct_messages BEGIN
  INSERT INTO direct_messages_search(direct_messages_search, rowid, search_text) VALUES ('delete', old.id, old.search_text);
END;
CREATE VIRTUAL TABLE channel_messages_search USING fts5(search_text, content='channel_messages', content_rowid='id', tokenize='trigram');
CREATE TRIGGER channel_messages_search_add AFTER INSERT ON channel_messages BEGIN
  INSERT INTO channel_messages_search(rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TRIGGER channel_messages_search_drop AFTER DELETE ON channel_messages BEGIN
  INSERT INTO channel_messages_search(channel_messages_search, rowid, search_text) VALUES ('delete', old.id, old.search_text);
END;
INSERT INTO direct_messages_search(direct_messages_search) VALUES ('rebuild');
INSERT INTO channel_messages_search(channel_messages_search) VALUES ('rebuild');
)sql",
    // 4: the marker in a column of its own. In the text it was searchable itself: in channel 100 a search
    // for "100" found every message.
    R"sql(
DROP TRIGGER direct_messages_search_add;
DROP TRIGGER direct_messages_search_drop;
DROP TABLE direct_messages_search;
DROP TRIGGER channel_messages_search_add;
DROP TRIGGER channel_messages_search_drop;
DROP TABLE channel_messages_search;
ALTER TABLE direct_messages ADD COLUMN search_scope TEXT
  GENERATED ALWAYS AS (char(1) || user_low || char(2) || user_high || char(1)) VIRTUAL;
ALTER TABLE channel_messages ADD COLUMN search_scope TEXT GENERATED ALWAYS AS (char(1) || channel_id || char(1)) VIRTUAL;
CREATE VIRTUAL TABLE direct_messages_search
  USING fts5(search_scope, text, content='direct_messages', content_rowid='id', tokenize='trigram');
CREATE TRIGGER direct_messages_search_add AFTER INSERT ON direct_messages BEGIN
  INSERT INTO direct_messages_search(rowid, search_scope, text) VALUES (new.id, new.search_scope, new.text);
END;
CREATE TRIGGER direct_messages_search_drop AFTER DELETE ON direct_messages BEGIN
  INSERT INTO direct_messages_search(direct_messages_search, rowid, search_scope, text)
    VALUES ('delete', old.id, old.search_scope, old.text);
END;
CREATE VIRTUAL TABLE channel_messages_search
  USING fts5(search_scope, text, content='channel_messages', content_rowid='id', tokenize='trigram');
CREATE TRIGGER channel_messages_search_add AFTER INSERT ON channel_messages BEGIN
  INSERT INTO channel_messages_search(rowid, search_scope, text) VALUES (new.id, new.search_scope, new.text);
END;
CREATE TRIGGER channel_messages_search_drop AFTER DELETE ON channel_messages BEGIN
  INSERT INTO channel_messages_search(channel_messages_search, rowid, search_scope, text)
    VALUES ('delete', old.id, old.search_scope, old.text);
END;
INSERT INTO direct_messages_search(direct_messages_search) VALUES ('rebuild');
INSERT INTO channel_messages_search(channel_messages_search) VALUES ('rebuild');
)sql",
    // 5: avatars and chat pictures as stored files, referred to by '/uploads/' || name. A picture goes with
    // the last record that refers to it (cascades fire these triggers too), so its address stops working.
    // The inline data addresses written before are moved here by moveInlinePictures.
    R"sql(
CREATE TABLE uploads (
  name TEXT PRIMARY KEY,
  bytes BLOB NOT NULL
);
CREATE TRIGGER users_avatar_replaced AFTER UPDATE OF avatar ON users
  WHEN old.avatar <> new.avatar AND substr(old.avatar, 1, 9) = '/uploads/' BEGIN
  DELETE FROM uploads WHERE name = substr(old.avatar, 10);
END;
CREATE TRIGGER users_avatar_dropped AFTER DELETE ON users WHEN substr(old.avatar, 1, 9) = '/uploads/' BEGIN
  DELETE FROM uploads WHERE name = substr(old.avatar, 10);
END;
CREATE TRIGGER direct_messages_picture_dropped AFTER DELETE ON direct_messages
  WHEN substr(old.image, 1, 9) = '/uploads/' BEGIN
  DELETE FROM uploads WHERE name = substr(old.image, 10);
END;
CREATE TRIGGER channel_messages_picture_dropped AFTER DELETE ON channel_messages
  WHEN substr(old.image, 1, 9) = '/uploads/' BEGIN
  DELETE FROM uploads WHERE name = substr(old.image, 10);
END;
)sql",
    // 6: replies. 0 answers nothing; the quoted row is looked up by its id (the primary key) when read, and
    // a quoted message that is gone reads as deleted.
    R"sql(
ALTER TABLE direct_messages ADD COLUMN reply_to INTEGER NOT NULL DEFAULT 0;
ALTER TABLE channel_messages ADD COLUMN reply_to INTEGER NOT NULL DEFAULT 0;
)sql",
};

// Work a step needs that SQL cannot do, run in the step's own transaction right after its SQL.
void runDataStep(sqlite::Database& db, int64_t stepNumber) {
  // Step numbers here count from 1, like user_version: 5 is kSteps[4], whose SQL creates the
  // uploads table, so the moved pictures have a table to go into. The avatar trigger made in that
  // step fires only when the old value starts with '/uploads/', which a data address does not, so
  // no upload is deleted while avatars are rewritten. Only step 5 has data work; every other
  // number does nothing.
  if (stepNumber == 5) moveInlinePictures(db);
}

}  // namespace

// A fresh database gets every step. One that is already current only has its version read, since
// the loop below runs zero times and opens no transaction.
void migrateSchema(sqlite::Database& db) {
  // A new SQLite file has user_version 0, so 0 here means no step has been applied yet.
  int64_t current = 0;
  {
    // Finished before the steps run: a step that drops a table fails while any statement is still open.
    sqlite::Statement version(db, "PRAGMA user_version");
    version.step();
    current = version.integer(0);
  }
  // The number of entries in kSteps, fixed at compile time. With the six steps listed, a current
  // database has user_version 6.
  const int64_t total = static_cast<int64_t>(std::size(kSteps));
  // A version above total means steps unknown to this code were applied. Opening stops here
  // instead of changing a schema this code cannot describe. An equal version falls through, and
  // the loop does nothing.
  if (current > total) throw sqlite::Error("database was written by a newer server version");
  // step is the zero-based index into kSteps. A database at version 3 runs indexes 3, 4 and 5,
  // which are steps 4 to 6.
  for (int64_t step = current; step < total; ++step) {
    // Each step gets its own transaction, committed only after its SQL, its data work and its new
    // version number have all run. An exception thrown before tx.commit() skips that commit, while
    // earlier steps stay committed, so the next start resumes from the first step whose commit was
    // not reached.
    sqlite::Transaction tx(db);
    // A step's text holds several statements, all handed to exec in one call.
    db.exec(kSteps[step]);
    // step + 1 turns the index into the step's number as runDataStep and the comments in kSteps
    // count them. The data work runs inside the same transaction, after the step's SQL, so it sees
    // the tables that SQL has just made.
    runDataStep(db, step + 1);
    db.exec(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
    // Committing per step rather than once at the end keeps the earlier steps when a later one
    // fails.
    tx.commit();
  }
}

}  // namespace murmelo
