// Moves avatars and chat pictures that older servers kept inline (data addresses in the users and message
// rows) into the uploads table, leaving their addresses in the rows.
#pragma once
#include "store/sqlite_db.h"

namespace murmelo {

// Runs inside the migration's transaction. A value that does not decode as a picture is dropped: it was
// validated on the way in, so only a damaged row can get there.
void moveInlinePictures(sqlite::Database& db);

}  // namespace murmelo
