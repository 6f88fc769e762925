#include "domain/social_service.h"

#include <algorithm>

#include "domain/domain_error.h"

#include "domain/clock.h"
#include "domain/records.h"
#include "domain/validation.h"
#include "realtime/push_messages.h"
#include "util/json_io.h"

namespace murmelo {
namespace {

using nlohmann::json;
namespace push = realtime::push;

// 900 000 codes are easy to walk; this keeps guessing slow.
const RateRule kFriendRequestsPerUser{20, 3600};

}  // namespace

bool SocialService::isOnline(const UserRow& user) const { return isOnline(user.id, user.isBot); }

// Bots have no socket but are always shown online.
bool SocialService::isOnline(int64_t userId, bool isBot) const { return isBot || bus_.isOnline(userId); }

json SocialService::snapshot(const UserRow& caller) {
  const SocialLists lists = store_.socialLists(caller.id);
  json friends = json::array();
  friends.get_ref<json::array_t&>().reserve(lists.friends.size());
  for (const FriendRow& f : lists.friends) friends.push_back(records::friendEntry(f, isOnline(f.id, f.isBot)));
  json incoming = json::array();
  for (const PendingRequestRow& r : lists.incoming) incoming.push_back(records::pendingRequest(r));
  json outgoing = json::array();
  for (const PendingRequestRow& r : lists.outgoing) outgoing.push_back(records::pendingRequest(r));
  std::vector<int64_t> friendIds;
  friendIds.reserve(lists.friends.size());
  for (const FriendRow& f : lists.friends) friendIds.push_back(f.id);
  return json{{"friendCode", caller.friendCode},
              // Moved, not copied: the lists are the bulk of the reply.
              {"friends",
               {{"friends", std::move(friends)}, {"incoming", std::move(incoming)}, {"outgoing", std::move(outgoing)}}},
              {"conversations", messages_.conversations(caller, friendIds)},
              {"guilds", guilds_.snapshotSection(caller)}};
}

FriendRequestReply SocialService::sendRequest(const UserRow& caller, const UserRow& target) {
  if (target.id == caller.id) throw DomainError(ErrorKind::Invalid, "Нельзя добавить себя");
  const auto outcome = store_.requestFriendship(caller.id, target.id, nowSeconds());
  switch (outcome) {
    case FriendRequestOutcome::AlreadyFriends: throw DomainError(ErrorKind::Conflict, "Вы уже друзья");
    case FriendRequestOutcome::AlreadyRequested: throw DomainError(ErrorKind::Conflict, "Запрос уже отправлен");
    case FriendRequestOutcome::Requested:
      bus_.sendToUser(target.id, push::socialRefresh(push::reason::kFriendRequest, caller.nickname));
      break;
    case FriendRequestOutcome::BecameFriends:
      if (!target.isBot) bus_.sendToUser(target.id, push::socialRefresh(push::reason::kFriendResponse));
      break;
  }
  bus_.sendToUser(caller.id, push::socialRefresh(push::reason::kSync));
  return FriendRequestReply{outcome == FriendRequestOutcome::BecameFriends, target};
}

FriendRequestReply SocialService::requestByCode(const UserRow& caller, const json& body) {
  const auto code = jsonio::stringMember(body, "friendCode");
  if (!code || !validation::isFriendCode(*code)) throw DomainError(ErrorKind::Invalid, "Введи 6 цифр ID пользователя");
  if (!limiter_.allow("friend-request:" + std::to_string(caller.id), kFriendRequestsPerUser, nowSeconds())) {
    throw DomainError(ErrorKind::RateLimited, "Слишком много запросов в друзья. Попробуй позже.", kFriendRequestsPerUser.windowSeconds);
  }
  auto target = store_.userByFriendCode(*code);
  if (!target) throw DomainError(ErrorKind::NotFound, "Пользователь с таким ID не найден");
  return sendRequest(caller, *target);
}

FriendRequestReply SocialService::requestById(const UserRow& caller, int64_t targetId) {
  if (!limiter_.allow("friend-request:" + std::to_string(caller.id), kFriendRequestsPerUser, nowSeconds())) {
    throw DomainError(ErrorKind::RateLimited, "Слишком много запросов в друзья. Попробуй позже.", kFriendRequestsPerUser.windowSeconds);
  }
  auto target = store_.userById(targetId);
  if (!target || !canSee(caller, *target)) throw DomainError(ErrorKind::NotFound, "Профиль недоступен");
  return sendRequest(caller, *target);
}

void SocialService::respond(const UserRow& caller, int64_t requestId, const json& body) {
  const auto accept = jsonio::boolMember(body, "accept");
  if (!accept) throw DomainError(ErrorKind::Invalid, "Укажи, принять ли запрос");
  const auto request = store_.friendRequestById(requestId);
  if (!request || request->toUserId != caller.id ||
      !store_.answerFriendRequest(requestId, caller.id, *accept, nowSeconds())) {
    throw DomainError(ErrorKind::NotFound, "Запрос в друзья не найден");
  }
  bus_.sendToUser(request->fromUserId, push::socialRefresh(push::reason::kFriendResponse));
  bus_.sendToUser(caller.id, push::socialRefresh(push::reason::kSync));
}

void SocialService::removeFriend(const UserRow& caller, int64_t otherId) {
  if (!store_.removeFriendship(caller.id, otherId)) throw DomainError(ErrorKind::NotFound, "Этот пользователь не в списке друзей");
  bus_.sendToUser(otherId, push::socialRefresh(push::reason::kFriendRemoved));
  bus_.sendToUser(caller.id, push::socialRefresh(push::reason::kSync));
}

bool SocialService::canSee(const UserRow& caller, const UserRow& target) {
  if (caller.id == target.id || target.isBot) return true;
  return store_.relation(caller.id, target.id) != Relation::None || guilds_.shareGuild(caller.id, target.id);
}

std::vector<int64_t> SocialService::presenceAudience(int64_t userId) {
  std::vector<int64_t> audience = store_.friendIdsOf(userId);
  for (int64_t coMember : guilds_.coMemberIds(userId)) {
    if (std::find(audience.begin(), audience.end(), coMember) == audience.end()) audience.push_back(coMember);
  }
  return audience;
}

void SocialService::announcePresence(int64_t userId) {
  const std::string frame = push::socialRefresh(push::reason::kPresence);
  for (int64_t other : presenceAudience(userId)) bus_.sendToUser(other, frame);
}

}  // namespace murmelo
