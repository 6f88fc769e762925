#include "store/inline_pictures.h"

#include <cstdint>
#include <string>
#include <vector>

#include "store/sqlite_uploads.h"
#include "util/data_address.h"
#include "util/upload_names.h"

namespace murmelo {
namespace {

using sqlite::Statement;

struct Column {
  const char* selectInline;  // id of every row whose value is a data address
  const char* selectValue;
  const char* update;
};

// Fixed texts per table: SQL never gets a spliced name.
const Column kColumns[] = {
    {"SELECT id FROM users WHERE avatar LIKE 'data:%'", "SELECT avatar FROM users WHERE id = ?",
     "UPDATE users SET avatar = ? WHERE id = ?"},
    {"SELECT id FROM direct_messages WHERE image LIKE 'data:%'", "SELECT image FROM direct_messages WHERE id = ?",
     "UPDATE direct_messages SET image = ? WHERE id = ?"},
    {"SELECT id FROM channel_messages WHERE image LIKE 'data:%'", "SELECT image FROM channel_messages WHERE id = ?",
     "UPDATE channel_messages SET image = ? WHERE id = ?"},
};

std::string storedAddress(sqlite::Database& db, const std::string& value) {
  auto image = data_address::decodeImage(value);
  if (!image) return {};
  UploadFile upload{upload_names::newName(image->type), std::move(image->bytes)};
  insertUpload(db, upload);
  return upload_names::address(upload.name);
}

void moveColumn(sqlite::Database& db, const Column& column) {
  // Ids first: rows are changed one by one, and the scan must not see its own changes.
  std::vector<int64_t> ids;
  {
    Statement scan(db, column.selectInline);
    while (scan.step()) ids.push_back(scan.integer(0));
  }
  for (const int64_t id : ids) {
    std::string value;
    {
      Statement read(db, column.selectValue);
      read.bind(1, id);
      if (!read.step()) continue;
      value = read.text(0);
    }
    Statement update(db, column.update);
    update.bind(1, storedAddress(db, value)).bind(2, id).run();
  }
}

}  // namespace

void moveInlinePictures(sqlite::Database& db) {
  for (const Column& column : kColumns) moveColumn(db, column);
}

}  // namespace murmelo
