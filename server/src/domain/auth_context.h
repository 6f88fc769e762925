#pragma once
#include <cstdint>

#include "store/user_rows.h"

namespace murmelo {

// The signed-in caller of one request, read fresh from storage (rights apply at once).
struct AuthContext {
  UserRow user;
  int64_t sessionId = 0;
};

}  // namespace murmelo
