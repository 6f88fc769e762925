/*
 * Runs friend requests, friend removal, profile visibility and the social snapshot on top of the
 * store, and tells affected users to reload through the fan-out bus. Each change ends in refresh
 * calls: the other party gets a push with a reason and the caller gets a sync push. These pushes
 * are coalesced per reason, and the client reloads its whole snapshot on each one. Requests by
 * code or by id pass a per-user rate limit and then share sendRequest. Online state combines the
 * bus's live sockets with the rule that bots count as online. profileAccess decides how much one
 * user sees of another.
 */
#include "domain/social_service.h"

#include <algorithm>

#include "domain/domain_error.h"

#include "domain/clock.h"
#include "domain/push_frames.h"
#include "domain/user_records.h"
#include "domain/validation.h"
#include "util/json_io.h"

namespace murmelo {
namespace {

using nlohmann::json;

// 900 000 codes are easy to walk; this keeps guessing slow.
const RateRule kFriendRequestsPerUser{20, 3600};

}  // namespace

// Delegates to the id overload, so both paths apply the bot rule the same way.
bool SocialService::isOnline(const UserRow& user) const { return isOnline(user.id, user.isBot); }

// Bots have no socket but are always shown online.
bool SocialService::isOnline(int64_t userId, bool isBot) const { return isBot || bus_.isOnline(userId); }

// The friend ids are gathered once and serve both the single online query and the conversation
// list.
json SocialService::snapshot(const UserRow& caller) {
  const SocialLists lists = store_.socialLists(caller.id);
  std::vector<int64_t> friendIds;
  friendIds.reserve(lists.friends.size());
  for (const FriendRow& f : lists.friends) friendIds.push_back(f.id);
  // One bus query covers all friends instead of one query per friend; bots are marked online
  // separately below.
  const auto online = bus_.onlineAmong(friendIds);
  json friends = json::array();
  friends.get_ref<json::array_t&>().reserve(lists.friends.size());
  for (const FriendRow& f : lists.friends)
    friends.push_back(user_records::friendEntry(f, f.isBot || online.contains(f.id)));
  json incoming = json::array();
  for (const PendingRequestRow& r : lists.incoming) incoming.push_back(user_records::pendingRequest(r));
  json outgoing = json::array();
  for (const PendingRequestRow& r : lists.outgoing) outgoing.push_back(user_records::pendingRequest(r));
  return json{{"friendCode", caller.friendCode},
              // Moved, not copied: the lists are the bulk of the reply.
              {"friends",
               {{"friends", std::move(friends)}, {"incoming", std::move(incoming)}, {"outgoing", std::move(outgoing)}}},
              {"conversations", messages_.conversations(caller, friendIds)},
              {"guilds", guilds_.snapshotSection(caller)}};
}

FriendRequestReply SocialService::sendRequest(const UserRow& caller, const UserRow& target) {
  // Refused before any store write or rate-limit check inside this method.
  if (target.id == caller.id) throw DomainError(ErrorKind::Invalid, "Нельзя добавить себя");
  // A bot accepts everyone at once; people get a pending request (or friendship, when they had asked too).
  const auto outcome =
      target.isBot ? (store_.addFriendship(caller.id, target.id, nowSeconds()) ? FriendRequestOutcome::BecameFriends
                                                                               : FriendRequestOutcome::AlreadyFriends)
                   : store_.requestFriendship(caller.id, target.id, nowSeconds());
  // AlreadyFriends and AlreadyRequested throw before any push. Requested notifies the target along
  // with the caller's nickname. BecameFriends notifies the target only when it is a person.
  switch (outcome) {
    case FriendRequestOutcome::AlreadyFriends: throw DomainError(ErrorKind::Conflict, "Вы уже друзья");
    case FriendRequestOutcome::AlreadyRequested: throw DomainError(ErrorKind::Conflict, "Запрос уже отправлен");
    case FriendRequestOutcome::Requested: refresh({target.id}, push::reason::kFriendRequest, caller.nickname); break;
    case FriendRequestOutcome::BecameFriends:
      if (!target.isBot) refresh({target.id}, push::reason::kFriendResponse);
      break;
  }
  // Reached only on success, so the caller's other sockets resync after a request or a new
  // friendship.
  refresh({caller.id}, push::reason::kSync);
  // accepted is true only when a friendship formed, whether with a bot or with a person who had
  // already asked.
  return FriendRequestReply{outcome == FriendRequestOutcome::BecameFriends, target};
}

void SocialService::limitFriendRequests(const UserRow& caller) {
  // The key is per user, so each caller has an allowance of its own.
  const std::string key = "friend-request:" + std::to_string(caller.id);
  // The rule allows 20 requests per caller per 3600 seconds.
  if (!limiter_.allow(key, kFriendRequestsPerUser, nowSeconds())) {
    // The error carries the seconds until the limiter allows the key again.
    throw DomainError(ErrorKind::RateLimited, "Слишком много запросов в друзья. Попробуй позже.",
                      limiter_.retryAfter(key, kFriendRequestsPerUser, nowSeconds()));
  }
}

FriendRequestReply SocialService::requestByCode(const UserRow& caller, const json& body) {
  const auto code = jsonio::stringMember(body, "friendCode");
  if (!code || !validation::isFriendCode(*code)) throw DomainError(ErrorKind::Invalid, "Введи 6 цифр ID пользователя");
  // The code's format is checked first, so malformed input does not use up the allowance. A lookup
  // that finds no user still does.
  limitFriendRequests(caller);
  auto target = store_.userByFriendCode(*code);
  if (!target) throw DomainError(ErrorKind::NotFound, "Пользователь с таким ID не найден");
  return sendRequest(caller, *target);
}

FriendRequestReply SocialService::requestById(const UserRow& caller, int64_t targetId) {
  limitFriendRequests(caller);
  auto target = store_.userById(targetId);
  // An invisible target gets the same NotFound as a missing one, so the reply does not show
  // whether the id exists.
  if (!target || !profileAccess(caller, *target).visible) throw DomainError(ErrorKind::NotFound, "Профиль недоступен");
  return sendRequest(caller, *target);
}

void SocialService::respond(const UserRow& caller, int64_t requestId, const json& body) {
  const auto accept = jsonio::boolMember(body, "accept");
  if (!accept) throw DomainError(ErrorKind::Invalid, "Укажи, принять ли запрос");
  const auto request = store_.friendRequestById(requestId);
  // The request must be addressed to the caller before it is answered, so nobody answers another
  // user's request. A missing request, one for someone else and a failed answer all share one
  // NotFound.
  if (!request || request->toUserId != caller.id ||
      !store_.answerFriendRequest(requestId, caller.id, *accept, nowSeconds())) {
    throw DomainError(ErrorKind::NotFound, "Запрос в друзья не найден");
  }
  // The sender is notified whether the request was accepted or declined.
  refresh({request->fromUserId}, push::reason::kFriendResponse);
  refresh({caller.id}, push::reason::kSync);
}

void SocialService::removeFriend(const UserRow& caller, int64_t otherId) {
  // Fails when no friendship exists, so no push is sent.
  if (!store_.removeFriendship(caller.id, otherId))
    throw DomainError(ErrorKind::NotFound, "Этот пользователь не в списке друзей");
  refresh({otherId}, push::reason::kFriendRemoved);
  refresh({caller.id}, push::reason::kSync);
}

ProfileAccess SocialService::profileAccess(const UserRow& caller, const UserRow& target) {
  // A user always sees their own profile in full; relation stays None.
  const ProfileAccess everything{.visible = true, .avatar = true, .presence = true};
  if (caller.id == target.id) return everything;
  ProfileAccess access = everything;
  access.relation = store_.relation(caller.id, target.id);
  // Bots, friends and guild co-members see everything, and relation is filled in for them.
  if (target.isBot || access.relation == Relation::Friends || guilds_.shareGuild(caller.id, target.id)) return access;
  access.presence = false;
  // A former friend stays a conversation partner while the history lasts.
  access.avatar = messages_.hasConversation(caller.id, target.id);
  // A pending request alone shows the name, the code and the about text.
  access.visible = access.avatar || access.relation != Relation::None;
  return access;
}

std::vector<int64_t> SocialService::presenceAudience(int64_t userId) {
  // The std::find check below keeps each id once when a friend is also a guild co-member.
  std::vector<int64_t> audience = store_.friendIdsOf(userId);
  for (int64_t coMember : guilds_.coMemberIds(userId)) {
    if (std::find(audience.begin(), audience.end(), coMember) == audience.end()) audience.push_back(coMember);
  }
  return audience;
}

void SocialService::announcePresence(int64_t userId) { refresh(presenceAudience(userId), push::reason::kPresence); }

void SocialService::refresh(const std::vector<int64_t>& userIds, std::string_view reason, std::string_view fromName) {
  // No push is built for an empty audience, such as a user with no friends and no guild
  // co-members.
  if (userIds.empty()) return;
  // Every refresh makes the client reload its whole snapshot: a burst per socket becomes one or two.
  bus_.sendCoalesced(userIds, std::string(reason), push::socialRefresh(reason, fromName));
}

}  // namespace murmelo
