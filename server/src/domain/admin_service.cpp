/*
 * Administrative actions: every public method checks the caller's isAdmin flag, and targeted ones
 * go through requireTarget, which hides bots and refuses the caller's own account. User records
 * combine the stored row with online state, whether the row is the caller's own, and the count of
 * live sessions. Ending sessions deletes them in storage and closes the user's sockets after a
 * session-revoked frame.
 */
#include "domain/admin_service.h"
#include "domain/domain_error.h"
#include "domain/require_user.h"

#include "domain/clock.h"
#include "domain/push_frames.h"
#include "domain/user_records.h"
#include "util/crypto.h"
#include "util/json_io.h"

namespace murmelo {
namespace {

using nlohmann::json;

void requireAdmin(const UserRow& caller) {
  if (!caller.isAdmin) throw DomainError(ErrorKind::Forbidden, "Недостаточно прав администратора");
}

}  // namespace

json AdminService::adminRecord(const UserRow& user, const UserRow& caller) {
  return user_records::adminUser(user, bus_.isOnline(user.id), user.id == caller.id,
                                 store_.countLiveSessions(user.id, nowSeconds()));
}

UserRow AdminService::requireTarget(const UserRow& caller, int64_t targetId) {
  requireAdmin(caller);
  auto target = store_.userById(targetId);
  // A bot answers exactly like a missing user.
  if (!target || target->isBot) throw DomainError(ErrorKind::NotFound, "Пользователь не найден");
  if (target->id == caller.id) throw DomainError(ErrorKind::Invalid, "Нельзя изменить собственный аккаунт");
  return *target;
}

json AdminService::listUsers(const UserRow& caller) {
  requireAdmin(caller);
  json users = json::array();
  for (const UserRow& user : store_.listHumans()) users.push_back(adminRecord(user, caller));
  return users;
}

// Passes 0 where changeTemporaryPassword passes the caller's session to keep.
void AdminService::endSessions(int64_t userId) {
  store_.deleteUserSessions(userId, 0);
  bus_.closeUser(userId, push::sessionRevoked());
}

PasswordReset AdminService::resetPassword(const UserRow& caller, int64_t targetId) {
  const UserRow target = requireTarget(caller, targetId);
  // The plain temporary password leaves the server only in this reply; storage keeps its hash.
  std::string temporary = crypto::newTemporaryPassword();
  auto hash = crypto::hashPassword(temporary, settings_.passwordCost);
  if (!hash) throw DomainError(ErrorKind::Unavailable, "Сервер перегружен, попробуй позже");
  store_.setPassword(target.id, *hash, true);
  endSessions(target.id);
  // The record is re-read after the password and sessions changed, so it shows the new state.
  return PasswordReset{std::move(temporary), adminRecord(requireUser(store_, target.id), caller)};
}

void AdminService::revokeSessions(const UserRow& caller, int64_t targetId) {
  const UserRow target = requireTarget(caller, targetId);
  endSessions(target.id);
}

void AdminService::setAdmin(const UserRow& caller, int64_t targetId, const json& body) {
  const auto isAdmin = jsonio::boolMember(body, "isAdmin");
  if (!isAdmin) throw DomainError(ErrorKind::Invalid, "Укажи isAdmin: true или false");
  const UserRow target = requireTarget(caller, targetId);
  // Passes the admin count it read to the store. Any result other than the three handled ones
  // loops to count again, so there are at most six store calls, attempts 0 to 5, before
  // Unavailable.
  for (int attempt = 0;; ++attempt) {
    const int64_t admins = store_.countAdmins();
    // Example: demoting an administrator while admins is 1 throws Conflict, so the server keeps at
    // least one administrator.
    if (!*isAdmin && target.isAdmin && admins <= 1) {
      throw DomainError(ErrorKind::Conflict, "Нельзя снять права с последнего администратора");
    }
    const AdminChangeResult result = store_.setAdmin(target.id, *isAdmin, admins);
    if (result == AdminChangeResult::Unchanged) return;
    if (result == AdminChangeResult::NotFound) throw DomainError(ErrorKind::NotFound, "Пользователь не найден");
    if (result == AdminChangeResult::Changed) break;
    // Another administrator change came in between: count again.
    if (attempt == 5) throw DomainError(ErrorKind::Unavailable, "Сервер занят, попробуй ещё раз");
  }
  // Pushed to the target only after a real change, so their clients show the new rights.
  bus_.sendToUser(target.id, push::accountProfile(user_records::account(requireUser(store_, target.id))));
}

}  // namespace murmelo
