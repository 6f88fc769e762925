// Pictures in the server's SQLite database (table uploads): written by the stores that write the records
// referring to them, read here on a connection of its own so picture loads never wait behind other work.
#pragma once
#include <mutex>
#include <string>

#include "store/sqlite_db.h"
#include "store/upload_store.h"

namespace murmelo {

// Inside the caller's transaction, next to the record that refers to the picture.
void insertUpload(sqlite::Database& db, const UploadFile& upload);

class SqliteUploadStore final : public UploadStore {
 public:
  explicit SqliteUploadStore(const std::string& path);

  std::optional<UploadFile> uploadByName(std::string_view name) override;

 private:
  std::mutex mutex_;
  sqlite::Database db_;
};

}  // namespace murmelo
