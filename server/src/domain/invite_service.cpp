/*
 * Handles how users enter a guild: personal invitations to friends, answers to those invitations,
 * and invite links that managers create, list and revoke and that any caller can preview or join
 * by. Link codes are random base62 strings, and any code not of that exact form is refused before
 * the store is asked. Every join result, whether by invitation or by link, passes through
 * refuseJoin, which turns store outcomes into errors. After a successful change, the affected
 * users are notified through CommunityEvents.
 */
#include "domain/invite_service.h"

#include "domain/chat_limits.h"
#include "domain/chat_records.h"
#include "domain/clock.h"
#include "domain/domain_error.h"
#include "domain/guild_access.h"
#include "util/crypto.h"
#include "util/json_io.h"

namespace murmelo {
namespace {

using nlohmann::json;
namespace limits = chat_limits;

constexpr std::size_t kLinkCodeLength = 16;
constexpr std::string_view kBase62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const char* const kInvalidLink = "Ссылка-приглашение недействительна";

// 16 characters of base62 from the CSPRNG (about 95 bits): links cannot be guessed.
std::string newLinkCode() {
  std::string code;
  // Each batch of 32 random bytes may fall short of 16 kept characters, so another batch is drawn
  // until the code is full. For example, byte 250 is skipped and byte 70 gives kBase62[8], which
  // is '8'.
  while (code.size() < kLinkCodeLength) {
    for (unsigned char byte : crypto::randomBytes(32)) {
      if (byte >= 248) continue;  // 248 = 4 × 62: keeps every character equally likely
      code += kBase62[byte % 62];
      if (code.size() == kLinkCodeLength) break;
    }
  }
  return code;
}

bool looksLikeLinkCode(std::string_view code) {
  // Anything that is not exactly 16 base62 characters is refused without a store lookup.
  return code.size() == kLinkCodeLength && code.find_first_not_of(kBase62) == std::string_view::npos;
}

// A non-negative whole number no larger than cap; absent reads as 0.
int64_t countField(const json& body, const char* key, int64_t cap, const char* refusal) {
  const auto it = body.find(key);
  // An explicit null counts as absent and gives 0. Floats, strings and other types are refused.
  if (it == body.end() || it->is_null()) return 0;
  if (!it->is_number_integer() && !it->is_number_unsigned()) throw DomainError(ErrorKind::Invalid, refusal);
  // An unsigned value above the cap is mapped to cap + 1 instead of being read as int64_t, so a
  // number such as 2^63 is refused and does not wrap to a negative value.
  const int64_t value =
      it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(cap) ? cap + 1 : it->get<int64_t>();
  if (value < 0 || value > cap) throw DomainError(ErrorKind::Invalid, refusal);
  return value;
}

void refuseJoin(JoinOutcome outcome) {
  // An unknown link and an inactive link get the same message, so a caller cannot tell them apart.
  // Joined, Declined and AlreadyMember return normally for the caller to handle.
  switch (outcome) {
    case JoinOutcome::NotFound:
    case JoinOutcome::Inactive: throw DomainError(ErrorKind::NotFound, kInvalidLink);
    case JoinOutcome::UserGuildLimit: throw DomainError(ErrorKind::Conflict, "Можно состоять максимум в 100 серверах");
    case JoinOutcome::GuildFull: throw DomainError(ErrorKind::Conflict, "На сервере уже максимум участников");
    case JoinOutcome::Joined:
    case JoinOutcome::Declined:
    case JoinOutcome::AlreadyMember: break;
  }
}

}  // namespace

void InviteService::inviteFriend(const UserRow& caller, int64_t guildId, const json& body) {
  guild_access::requireManager(guilds_, guildId, caller.id);
  const auto it = body.find("friendId");
  // friendId must be a positive JSON integer. A string or float is refused with the same message
  // as a missing id.
  if (it == body.end() || !it->is_number_integer() || it->get<int64_t>() <= 0) {
    throw DomainError(ErrorKind::Invalid, "Выбери друга для приглашения");
  }
  const int64_t friendId = it->get<int64_t>();
  const auto invitee = store_.userById(friendId);
  if (!invitee || store_.relation(caller.id, friendId) != Relation::Friends) {
    throw DomainError(ErrorKind::NotFound, "Пригласить можно только друга");
  }
  if (invitee->isBot) throw DomainError(ErrorKind::Invalid, "Бота нельзя пригласить на сервер");
  const auto guild = guilds_.guildById(guildId);
  // A missing guild is folded into the GuildGone branch. That makes the dereference of guild below
  // reachable only when the guild was found.
  switch (guild ? guilds_.createInvite(guildId, caller.id, friendId, nowSeconds()) : InviteOutcome::GuildGone) {
    case InviteOutcome::Created: break;
    case InviteOutcome::AlreadyMember: throw DomainError(ErrorKind::Conflict, "Уже участник сервера");
    case InviteOutcome::AlreadyInvited: throw DomainError(ErrorKind::Conflict, "Приглашение уже отправлено");
    case InviteOutcome::GuildGone: throw DomainError(ErrorKind::NotFound, "Сервер не найден");
  }
  events_.guildInvite(friendId, caller.nickname, guild->name);
}

void InviteService::respond(const UserRow& caller, int64_t inviteId, const json& body) {
  const auto accept = jsonio::boolMember(body, "accept");
  if (!accept) throw DomainError(ErrorKind::Invalid, "Укажи, принять ли приглашение");
  const auto invite = guilds_.inviteById(inviteId);
  // An invitation addressed to someone else gets the same refusal as one that does not exist.
  if (!invite || invite->inviteeId != caller.id) throw DomainError(ErrorKind::NotFound, "Приглашение не найдено");
  const MembershipLimits membership{limits::kGuildsPerUser, limits::kMembersPerGuild};
  const JoinOutcome outcome = guilds_.answerInvite(inviteId, caller.id, *accept, membership, nowSeconds());
  // NotFound is handled here, before refuseJoin, so an answered or missing invitation gets the
  // invitation message instead of the invalid-link one.
  if (outcome == JoinOutcome::NotFound) throw DomainError(ErrorKind::NotFound, "Приглашение не найдено");
  refuseJoin(outcome);
  // Declining changes only the caller's own snapshot. Joining, or answering while already a
  // member, notifies the whole guild.
  if (outcome == JoinOutcome::Declined) {
    events_.ownSnapshotChanged(caller.id);
  } else {
    events_.communityChanged(guilds_.memberIds(invite->guildId));
  }
}

json InviteService::links(const UserRow& caller, int64_t guildId) {
  guild_access::requireManager(guilds_, guildId, caller.id);
  json list = json::array();
  for (const InviteLinkRow& link : guilds_.inviteLinks(guildId)) {
    list.push_back(chat_records::inviteLink(link, settings_.publicUrl));
  }
  return list;
}

json InviteService::createLink(const UserRow& caller, int64_t guildId, const json& body) {
  guild_access::requireManager(guilds_, guildId, caller.id);
  const int64_t hours =
      countField(body, "expiresHours", limits::kLinkExpiresHoursCap, "Срок действия ссылки: от 0 до 8760 часов");
  const int64_t maxUses = countField(body, "maxUses", limits::kLinkMaxUsesCap, "Лимит использований: от 0 до 10000");
  const int64_t nowMs = nowMilliseconds();
  // The active-link quota is checked against links active at the same nowMs that the new link's
  // expiry is based on.
  if (guilds_.countActiveInviteLinks(guildId, nowMs) >= limits::kActiveLinksPerGuild) {
    throw DomainError(ErrorKind::Conflict, "Слишком много активных ссылок. Отзови ненужные.");
  }
  InviteLinkRow link;
  link.code = newLinkCode();
  link.guildId = guildId;
  link.creatorId = caller.id;
  link.maxUses = maxUses;
  // Zero hours means no expiry time is stored. Otherwise hours are converted to milliseconds: 24
  // hours gives nowMs + 86,400,000.
  link.expiresAtMs = hours > 0 ? nowMs + hours * 3600 * 1000 : 0;
  link.createdAt = nowSeconds();
  guilds_.addInviteLink(link);
  return chat_records::inviteLink(link, settings_.publicUrl);
}

void InviteService::revokeLink(const UserRow& caller, int64_t guildId, std::string_view code) {
  guild_access::requireManager(guilds_, guildId, caller.id);
  // A malformed code and an unknown one both get the same not-found refusal.
  if (!looksLikeLinkCode(code) || !guilds_.revokeInviteLink(guildId, code)) {
    throw DomainError(ErrorKind::NotFound, "Ссылка не найдена");
  }
}

std::optional<LinkTarget> InviteService::activeLinkTarget(std::string_view code) {
  // Each lookup runs only when the previous step succeeded: a well-formed code, then the link,
  // then its activity at the current millisecond, then its guild.
  const auto link = looksLikeLinkCode(code) ? guilds_.inviteLinkByCode(code) : std::nullopt;
  const auto guild = link && link->isActiveAt(nowMilliseconds()) ? guilds_.guildById(link->guildId) : std::nullopt;
  if (!guild) return std::nullopt;
  return LinkTarget{guild->id, guild->name};
}

json InviteService::previewLink(const UserRow& caller, std::string_view code) {
  const auto target = activeLinkTarget(code);
  if (!target) throw DomainError(ErrorKind::NotFound, kInvalidLink);
  // isMember reflects whether the caller has any role in the guild, without checking which one.
  return json{{"guild", {{"id", target->guildId}, {"name", target->guildName}}},
              {"isMember", guilds_.memberRole(target->guildId, caller.id).has_value()}};
}

int64_t InviteService::joinByLink(const UserRow& caller, std::string_view code) {
  if (!looksLikeLinkCode(code)) throw DomainError(ErrorKind::NotFound, kInvalidLink);
  // The link row is read first only to learn its guild id, for the notice and the return value.
  // The store's joinByLink decides whether the link is still active and whether the limits allow
  // the join.
  const auto link = guilds_.inviteLinkByCode(code);
  if (!link) throw DomainError(ErrorKind::NotFound, kInvalidLink);
  const MembershipLimits membership{limits::kGuildsPerUser, limits::kMembersPerGuild};
  const JoinOutcome outcome = guilds_.joinByLink(code, caller.id, membership, nowSeconds(), nowMilliseconds());
  refuseJoin(outcome);
  // Only an actual join notifies the guild. An existing member just gets the guild id back.
  if (outcome == JoinOutcome::Joined) events_.communityChanged(guilds_.memberIds(link->guildId));
  return link->guildId;
}

}  // namespace murmelo
