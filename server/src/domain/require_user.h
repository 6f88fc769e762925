// Reads a user that the caller expects to exist (just created, or the signed-in caller). An account can be
// gone by the time it is read again; that is a refusal, never an empty optional dereferenced.
#pragma once
#include <cstdint>

#include "domain/domain_error.h"
#include "store/store.h"

namespace murmelo {

[[nodiscard]] inline UserRow requireUser(Store& store, int64_t userId) {
  auto user = store.userById(userId);
  if (!user) throw DomainError(ErrorKind::NotFound, "Пользователь не найден");
  return std::move(*user);
}

}  // namespace murmelo
