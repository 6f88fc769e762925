// Versioned schema steps, applied in order at start; PRAGMA user_version records the last one applied.
#pragma once
#include "store/sqlite_db.h"

namespace murmelo {
void migrateSchema(sqlite::Database& db);
}
