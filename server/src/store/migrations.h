// Versioned schema steps, applied in order at start; PRAGMA user_version records the last one applied.
#pragma once
#include <cstdint>

#include "store/sqlite_db.h"

namespace murmelo {
// lastStep > 0 stops after that step: tests write a database the way an older server did.
void migrateSchema(sqlite::Database& db, int64_t lastStep = 0);
}
