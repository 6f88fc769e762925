#include "store/sqlite_chat_stores.h"
#include "store/sqlite_uploads.h"

#include "store/migrations.h"

namespace murmelo {

void openChatConnection(sqlite::Database& db, const std::string& path, bool fullSync) {
  // An in-memory database cannot use WAL, so it skips that mode.
  if (path != ":memory:") db.exec("PRAGMA journal_mode=WAL");
  db.exec("PRAGMA foreign_keys=ON");
  db.exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  migrateSchema(db);
}

ChatStores openSqliteChatStores(const std::string& path) {
  return ChatStores{std::make_unique<SqliteGuildStore>(path), std::make_unique<SqliteMessageStore>(path),
                    std::make_unique<SqliteUploadStore>(path)};
}

}  // namespace murmelo
