/*
 * Stores pictures as blobs keyed by name. insertUpload writes one through the caller's connection
 * and transaction, while SqliteUploadStore reads them back on its own connection under its own
 * mutex.
 */
#include "store/sqlite_uploads.h"

#include "store/sqlite_chat_stores.h"

namespace murmelo {

void insertUpload(sqlite::Database& db, const UploadFile& upload) {
  sqlite::Statement insert(db, "INSERT INTO uploads (name, bytes) VALUES (?, ?)");
  insert.bind(1, upload.name).bindBlob(2, upload.bytes).run();
}

SqliteUploadStore::SqliteUploadStore(const std::string& path) : db_(path) { openChatConnection(db_, path, false); }

std::optional<UploadFile> SqliteUploadStore::uploadByName(std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  sqlite::Statement s(db_, "SELECT bytes FROM uploads WHERE name = ?");
  s.bind(1, name);
  if (!s.step()) return std::nullopt;
  return UploadFile{std::string(name), s.blob(0)};
}

}  // namespace murmelo
