/*
 * Issues, checks and revokes sign-in sessions in the store, keyed by the SHA-256 hash of the
 * token, so the plain token exists only in the value issue returns. authenticate and stillValid
 * both go through keepAlive. keepAlive deletes a session past either its sliding or its absolute
 * end, and otherwise moves the sliding end forward at most once per touch interval.
 * recheckIntervalSeconds uses the same interval, so a socket's periodic recheck also keeps its
 * session alive.
 */
#include "domain/session_service.h"

#include <algorithm>

#include "domain/clock.h"
#include "util/crypto.h"

namespace murmelo {
namespace {
// Refreshing the expiry on every request would write on every read; once a minute is plenty.
constexpr int64_t kTouchIntervalSeconds = 60;
}  // namespace

std::string SessionService::issue(int64_t userId) {
  const int64_t now = nowSeconds();
  std::string token = crypto::newSessionToken();
  // The first expiry is the idle window, but never past the absolute cap: with the defaults,
  // min(30 days, 180 days) puts it 30 days from now.
  const int64_t expires = now + std::min(settings_.sessionIdleSeconds, settings_.sessionMaxSeconds);
  store_.createSession(userId, crypto::sha256Hex(token), now, expires);
  return token;
}

std::optional<AuthContext> SessionService::authenticate(std::string_view token) {
  // Strings of the wrong shape are refused before any hashing or store lookup.
  if (!crypto::looksLikeSessionToken(token)) return std::nullopt;
  auto session = store_.sessionByTokenHash(crypto::sha256Hex(token));
  if (!session || !keepAlive(*session)) return std::nullopt;
  auto user = store_.userById(session->userId);
  // Bot accounts are refused here even when their session row is live.
  if (!user || user->isBot) return std::nullopt;
  return AuthContext{std::move(*user), session->id};
}

bool SessionService::stillValid(int64_t sessionId) {
  const auto session = store_.sessionById(sessionId);
  return session && keepAlive(*session);
}

int64_t SessionService::recheckIntervalSeconds() const {
  // This is the same threshold keepAlive touches at, never below 1 s. With the default 30-day idle
  // window, min(60, 648000) = 60. A 2 s window gives 2 / 4 = 0, which is raised to 1.
  return std::max<int64_t>(1, std::min(kTouchIntervalSeconds, settings_.sessionIdleSeconds / 4));
}

bool SessionService::keepAlive(const SessionRow& session) {
  const int64_t now = nowSeconds();
  const int64_t hardEnd = session.createdAt + settings_.sessionMaxSeconds;
  // Passing either end deletes the row, so every later lookup of this session finds nothing.
  if (session.expiresAt <= now || hardEnd <= now) {
    store_.deleteSession(session.id);
    return false;
  }
  // A touch happens only once the last one is older than a minute or a quarter of the idle window,
  // whichever is shorter. The new expiry never goes past the absolute end.
  if (now - session.lastUsedAt >= std::min(kTouchIntervalSeconds, settings_.sessionIdleSeconds / 4)) {
    store_.touchSession(session.id, now, std::min(now + settings_.sessionIdleSeconds, hardEnd));
  }
  return true;
}

void SessionService::revoke(int64_t sessionId) { store_.deleteSession(sessionId); }

}  // namespace murmelo
