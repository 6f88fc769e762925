/*
 * Implements registration, sign-in, the temporary-password change and sign-out on top of the
 * store, session service, fan-out port and rate limiter that AccountService holds. Registration
 * cleans and validates the body and checks a per-address window. Only after that does it record
 * the attempt, hash the password and create the user through createAccount, which retries friend
 * codes. Sign-in first honours the address's failure delay, then three rate windows, then verifies
 * the password, or a decoy hash when no usable account exists. A failure feeds the delay and two
 * failure windows; a success clears the per-account window and remembers the address.
 */
#include "domain/account_service.h"
#include "domain/domain_error.h"
#include "domain/require_user.h"

#include <stdexcept>

#include "domain/clock.h"
#include "domain/validation.h"
#include "util/crypto.h"
#include "util/json_io.h"
#include "util/text.h"

namespace murmelo {
namespace {

// Checked with allow rather than wouldAllow, so every sign-in attempt from an address counts
// before its password is looked at.
const RateRule kLoginPerAddress{30, 60};
// Keyed by address plus lowercased login, filled only by failed checks and cleared by a successful
// one.
const RateRule kLoginFailuresPerAccount{10, 15 * 60};
// Across every address: a guess spread over many addresses still meets a limit. The owner's known
// addresses pass it, so a stranger cannot lock the owner out with it.
const RateRule kLoginFailuresPerLogin{50, 15 * 60};
// Keyed by "register:" plus the address and recorded only after validation and the taken-login
// check have passed.
const RateRule kRegistrationPerAddress{20, 3600};

// An absent value comes back as an empty string, so the validation that follows decides whether
// emptiness is allowed. An invalid_argument from jsonio::optString becomes an Invalid refusal.
std::string requiredText(const nlohmann::json& body, const char* key) {
  try {
    auto value = jsonio::optString(body, key);
    return value.value_or("");
  } catch (const std::invalid_argument&) {
    throw DomainError(ErrorKind::Invalid, "Некорректные данные запроса");
  }
}

// The validation checks return a refusal text or nothing; a text becomes an Invalid error carrying
// it unchanged.
void throwIf(const std::optional<std::string>& refusal) {
  if (refusal) throw DomainError(ErrorKind::Invalid, *refusal);
}

// An empty result from hashPassword becomes Unavailable, which tells the client it may retry.
std::string hashOrFail(std::string_view password, const ServerSettings& settings) {
  auto hash = crypto::hashPassword(password, settings.passwordCost);
  if (!hash) throw DomainError(ErrorKind::Unavailable, "Сервер перегружен, попробуй позже");
  return *hash;
}

}  // namespace

// Draws up to 50 fresh friend codes; only a friend-code collision retries. A taken login throws
// Conflict at once, and a created row is re-read by the id that createUser fills in.
UserRow AccountService::createAccount(NewUser user) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    user.friendCode = crypto::newFriendCode();
    int64_t id = 0;
    switch (store_.createUser(user, id)) {
      case CreateUserResult::Created: return requireUser(store_, id);
      case CreateUserResult::LoginTaken: throw DomainError(ErrorKind::Conflict, "Этот логин уже занят");
      case CreateUserResult::FriendCodeTaken: continue;
    }
  }
  throw DomainError(ErrorKind::Unavailable, "Не удалось выдать ID для друзей, попробуй ещё раз");
}

SignedIn AccountService::registerUser(const nlohmann::json& body, const std::string& address) {
  UserRow created = createRegisteredAccount(body, address);
  std::string token = sessions_.issue(created.id);
  return SignedIn{std::move(token), std::move(created)};
}

// The order matters: closed registration, cleaning, validation, the rate window, then the taken
// login. Anything refused before the record call leaves the window untouched.
UserRow AccountService::createRegisteredAccount(const nlohmann::json& body, const std::string& address) {
  if (!settings_.registrationOpen) throw DomainError(ErrorKind::Forbidden, "Регистрация на этом сервере закрыта");
  const std::string login = validation::cleanLine(requiredText(body, "login"));
  const std::string nickname = validation::cleanNickname(requiredText(body, "nickname"));
  const std::string password = requiredText(body, "password");
  throwIf(validation::checkLogin(login));
  throwIf(validation::checkNickname(nickname, login));
  throwIf(validation::checkPassword(password));
  const std::string registerKey = "register:" + address;
  const int64_t now = nowSeconds();
  if (!limiter_.wouldAllow(registerKey, kRegistrationPerAddress, now)) {
    throw DomainError(ErrorKind::RateLimited, "Слишком много регистраций. Попробуй позже.",
                      limiter_.retryAfter(registerKey, kRegistrationPerAddress, now));
  }
  // Only an early answer: if the login is claimed after this check, the store still reports
  // LoginTaken inside createAccount.
  if (store_.userByLogin(login)) throw DomainError(ErrorKind::Conflict, "Этот логин уже занят");
  // Only an attempt that can succeed opens or fills a window: refused input leaves nothing behind.
  limiter_.record(registerKey, kRegistrationPerAddress, now);

  NewUser user;
  user.login = login;
  user.nickname = nickname;
  user.passwordHash = hashOrFail(password, settings_);
  // Read from the clock again after hashing, so it may be later than the value used for the rate
  // window; lastLoginAt starts equal to it.
  user.createdAt = nowSeconds();
  user.lastLoginAt = user.createdAt;
  return createAccount(std::move(user));
}

SignedIn AccountService::login(const nlohmann::json& body, const std::string& address) {
  UserRow user = checkCredentials(body, address);
  std::string token = sessions_.issue(user.id);
  return SignedIn{std::move(token), std::move(user)};
}

UserRow AccountService::checkCredentials(const nlohmann::json& body, const std::string& address) {
  const std::string login = validation::cleanLine(requiredText(body, "login"));
  const std::string password = requiredText(body, "password");
  if (login.empty() || password.empty()) throw DomainError(ErrorKind::Invalid, "Введи логин и пароль");
  // One millisecond reading feeds both the delay, which works in milliseconds, and the windows,
  // which work in seconds, so they agree on the moment.
  const int64_t nowMs = nowMilliseconds();
  const int64_t now = nowMs / 1000;
  const std::string addressKey = "login:" + address;
  // Lowercasing makes "Alice" and "alice" share one failure window.
  const std::string accountKey = "login-fail:" + address + ":" + text::asciiLower(login);
  const std::string loginLower = text::asciiLower(login);
  const std::string loginKey = "login-fail-any:" + loginLower;
  // Throws with the retry time of the particular rule that refused.
  const auto refuse = [&](const std::string& key, const RateRule& rule) {
    throw DomainError(ErrorKind::RateLimited, "Слишком много попыток входа. Попробуй позже.",
                      limiter_.retryAfter(key, rule, now));
  };
  // An address still waiting after its failures is not even counted: its attempt is not made.
  if (const int64_t waitMs = signInDelay_.remainingMs(address, nowMs); waitMs > 0) {
    // Rounds up to whole seconds: 1500 ms gives (1500+999)/1000 = 2, and 1 ms gives 1.
    const int64_t seconds = (waitMs + 999) / 1000;
    throw DomainError(
        ErrorKind::RateLimited,
        "Слишком много неудачных попыток входа. Следующая попытка через " + std::to_string(seconds) + " с.", seconds);
  }
  if (!limiter_.allow(addressKey, kLoginPerAddress, now)) refuse(addressKey, kLoginPerAddress);
  if (!limiter_.wouldAllow(accountKey, kLoginFailuresPerAccount, now)) refuse(accountKey, kLoginFailuresPerAccount);
  // The window across all addresses is skipped for an address that has already signed in to this
  // login, as remembered at the end of a success.
  if (!limiter_.wouldAllow(loginKey, kLoginFailuresPerLogin, now) && !knownAddresses_.knows(loginLower, address)) {
    refuse(loginKey, kLoginFailuresPerLogin);
  }
  std::optional<UserRow> user;
  // An overlong password or login skips the lookup but still pays for the decoy check below and
  // fails as a wrong password.
  if (text::codePointCount(password) <= validation::kPasswordMax && text::codePointCount(login) <= 64) {
    user = store_.userByLogin(login);
  }
  bool ok = false;
  // Bot accounts never pass a password check here.
  if (user && !user->isBot) {
    ok = crypto::verifyPassword(user->passwordHash, password);
  } else {
    // Spend the same time as a real check, so response times do not tell which logins exist.
    static const std::string decoy = crypto::hashPassword("decoy-password", settings_.passwordCost).value_or("");
    static_cast<void>(crypto::verifyPassword(decoy, password));
  }
  // The same Unauthorized text whether or not the login exists; the delay for the address grows
  // and both failure windows fill.
  if (!ok) {
    signInDelay_.failed(address, nowMs);
    limiter_.record(accountKey, kLoginFailuresPerAccount, now);
    limiter_.record(loginKey, kLoginFailuresPerLogin, now);
    throw DomainError(ErrorKind::Unauthorized, "Неверный логин или пароль");
  }
  // Only the per-account window is reset; the per-login window across addresses keeps its
  // failures.
  limiter_.reset(accountKey);
  signInDelay_.succeeded(address);
  knownAddresses_.remember(loginLower, address);
  store_.recordLogin(user->id, now);
  // Keeps the returned copy in step with what recordLogin just stored.
  user->lastLoginAt = now;
  return std::move(*user);
}

UserRow AccountService::changeTemporaryPassword(const AuthContext& caller, const nlohmann::json& body) {
  // The request carries no current password, so only a temporary password may be replaced this way.
  if (!caller.user.mustChangePassword) {
    throw DomainError(ErrorKind::Forbidden, "Смена пароля доступна только после сброса администратором");
  }
  const std::string password = requiredText(body, "newPassword");
  throwIf(validation::checkPassword(password));
  // The temporary password itself is refused as the new one.
  if (crypto::verifyPassword(caller.user.passwordHash, password)) {
    throw DomainError(ErrorKind::Invalid, "Новый пароль должен отличаться от временного");
  }
  // The third argument is true when an administrator sets a temporary password and false here.
  store_.setPassword(caller.user.id, hashOrFail(password, settings_), false);
  // Deletes every other session of the user but the caller's own, and closes their sockets so
  // those devices drop.
  const auto others = store_.deleteUserSessions(caller.user.id, caller.sessionId);
  bus_.closeSessions(others);
  return requireUser(store_, caller.user.id);
}

// Revokes the session first, then closes that session's sockets.
void AccountService::logout(const AuthContext& caller) {
  sessions_.revoke(caller.sessionId);
  bus_.closeSessions({caller.sessionId});
}

}  // namespace murmelo
