/*
 * Implements guild and channel management on top of the guild store, and builds the guild part of
 * each member's snapshot. Each change runs in the same order: check the caller's role through
 * guild_access, validate the body, write through GuildStore, evict affected voice users, then send
 * communityChanged to everyone whose view changed. Channel creation is split in two steps.
 * admitChannel applies the rate limits and runs draftChannel without writing. createChannel runs
 * draftChannel again, hashes any password and writes. guildRecords joins the store overview with
 * the voice presence and online state into per-guild JSON records.
 */
#include "domain/guild_service.h"

#include <string>
#include <unordered_map>

#include "domain/chat_limits.h"
#include "domain/chat_records.h"
#include "domain/clock.h"
#include "domain/domain_error.h"
#include "domain/guild_access.h"
#include "domain/validation.h"
#include "util/crypto.h"
#include "util/json_io.h"
#include "util/text.h"

namespace murmelo {
namespace {

using nlohmann::json;
namespace limits = chat_limits;

// A missing or non-string member reads as an empty string, so the later length and visibility
// checks refuse it instead of a parse error.
std::string textField(const json& body, const char* key) { return jsonio::stringMember(body, key).value_or(""); }

std::string limitText(std::string_view kind, int limit) {
  // Any kind other than "voice" gets the text-channel wording, which is correct here only because
  // draftChannel has already restricted kind to "text" or "voice".
  return std::string(kind == "voice" ? "Лимит голосовых каналов: " : "Лимит текстовых каналов: ") +
         std::to_string(limit);
}

// New channels: generous for setting up a guild, small against a script (each may hash a password).
constexpr RateRule kChannelCreatesPerUser{60, 3600};
constexpr RateRule kChannelCreatesPerAddress{120, 3600};

// A stored limit of zero or below falls back to the default. For example, a guild with
// voiceChannelLimit 0 gets kDefaultChannelLimit for voice channels, while a positive
// textChannelLimit is used as is.
int channelLimit(const GuildRow& guild, std::string_view kind) {
  const int limit = kind == "voice" ? guild.voiceChannelLimit : guild.textChannelLimit;
  return limit > 0 ? limit : limits::kDefaultChannelLimit;
}

}  // namespace

json GuildService::create(const UserRow& caller, const json& body) {
  NewGuild guild;
  // Cleaned like a nickname: a name shown in lists must not reorder or hide what follows it.
  guild.name = validation::cleanNickname(textField(body, "name"));
  // Lengths are counted in code points, not bytes, so a name in Cyrillic is measured the same way
  // as one in Latin letters.
  const std::size_t length = text::codePointCount(guild.name);
  if (length < limits::kGuildNameMin) throw DomainError(ErrorKind::Invalid, "Название слишком короткое");
  // A name can meet the minimum length but still be refused here when most of its code points are
  // invisible, such as one letter followed by invisible characters.
  if (text::visibleCodePointCount(guild.name) < limits::kGuildNameMin) {
    throw DomainError(ErrorKind::Invalid, "Название должно содержать минимум 2 видимых символа");
  }
  if (length > limits::kGuildNameMax) {
    throw DomainError(ErrorKind::Invalid, "Название сервера должно быть не длиннее 48 символов");
  }
  guild.ownerId = caller.id;
  guild.now = nowSeconds();
  guild.defaultChannels = {{"общий", "text"}, {"Голосовой", "voice"}};
  int64_t guildId = 0;
  // The owned-guild quota is passed into the store, which reports OwnedLimitReached instead of
  // creating. The default text and voice channels are created with the guild.
  if (guilds_.createGuild(guild, settings_.guildCreateLimit, guildId) == CreateGuildOutcome::OwnedLimitReached) {
    throw DomainError(ErrorKind::Forbidden,
                      "Можно владеть максимум " + std::to_string(settings_.guildCreateLimit) + " серверами");
  }
  events_.communityChanged({caller.id});
  // Returns the new guild's record exactly as the caller's snapshot will show it, with its
  // channels, members and role. The bare id and name are only the fallback when the overview does
  // not list the guild.
  const GuildOverview overview = guilds_.overviewFor(caller.id);
  for (const json& record : guildRecords(overview)) {
    if (record["id"] == guildId) return record;
  }
  return json{{"id", guildId}, {"name", guild.name}};
}

void GuildService::remove(const UserRow& caller, int64_t guildId) {
  if (guild_access::requireMember(guilds_, guildId, caller.id) != GuildRole::Owner) {
    throw DomainError(ErrorKind::Forbidden, "Удалить сервер может только владелец");
  }
  // The member list is read before the delete, so the change notice still reaches everyone who was
  // in the guild.
  const std::vector<int64_t> members = guilds_.memberIds(guildId);
  if (!guilds_.deleteGuild(guildId)) throw DomainError(ErrorKind::NotFound, "Сервер не найден");
  // Anyone in the guild's voice channels is removed after the store delete succeeds. A refused or
  // missing guild leaves voice untouched.
  voice_.evictGuild(guildId, caller.id, "Сервер удалён");
  events_.communityChanged(members);
}

void GuildService::leave(const UserRow& caller, int64_t guildId) {
  if (guild_access::requireMember(guilds_, guildId, caller.id) == GuildRole::Owner) {
    throw DomainError(ErrorKind::Invalid, "Владелец не может покинуть свой сервер");
  }
  if (!guilds_.removeMember(guildId, caller.id)) throw DomainError(ErrorKind::NotFound, "Сервер не найден");
  voice_.evictMember(guildId, caller.id);
  // The leaver is no longer among memberIds after removeMember, so the leaver is added back to the
  // audience so their own view updates too.
  std::vector<int64_t> audience = guilds_.memberIds(guildId);
  audience.push_back(caller.id);
  events_.communityChanged(audience);
}

GuildService::ChannelDraft GuildService::draftChannel(const UserRow& caller, int64_t guildId, const json& body) {
  // The rights check comes first, so a non-manager learns nothing about whether the body was valid
  // or the quota was full.
  guild_access::requireManager(guilds_, guildId, caller.id);
  ChannelDraft draft;
  NewChannel& channel = draft.channel;
  channel.guildId = guildId;
  channel.name = validation::cleanNickname(textField(body, "name"));
  channel.kind = textField(body, "kind");
  if (channel.kind != "text" && channel.kind != "voice")
    throw DomainError(ErrorKind::Invalid, "Неизвестный тип канала");
  // The visible-character check also refuses names made only of spaces or invisible code points.
  if (text::visibleCodePointCount(channel.name) == 0) throw DomainError(ErrorKind::Invalid, "Введи название канала");
  if (text::codePointCount(channel.name) > limits::kChannelNameMax) {
    throw DomainError(ErrorKind::Invalid, "Название канала должно быть не длиннее 32 символов");
  }
  // A password only ever protects a voice channel; one sent for a text channel is ignored.
  draft.password = channel.kind == "voice" ? textField(body, "password") : std::string();
  // The password check runs even for text channels, where the password is empty and always passes.
  if (!text::isValidUtf8(draft.password) || text::codePointCount(draft.password) > limits::kChannelPasswordMax) {
    throw DomainError(ErrorKind::Invalid, "Пароль канала должен быть не длиннее 64 символов");
  }
  const auto guild = guilds_.guildById(guildId);
  if (!guild) throw DomainError(ErrorKind::NotFound, "Сервер не найден");
  draft.limit = channelLimit(*guild, channel.kind);
  // Checked again when the channel is written; here it spares a refused request its hashing.
  if (guilds_.channelCount(guildId, channel.kind) >= draft.limit) {
    throw DomainError(ErrorKind::Forbidden, limitText(channel.kind, draft.limit));
  }
  return draft;
}

// Rate limits are applied before any validation, so malformed or forbidden requests still use up
// the caller's and the address's allowance. The per-user rule is checked first, and the first rule
// that refuses ends the call with its retry delay.
bool GuildService::admitChannel(const UserRow& caller, const std::string& address, int64_t guildId, const json& body) {
  const int64_t now = nowSeconds();
  const std::string userKey = "channel-create:user:" + std::to_string(caller.id);
  const std::string addressKey = "channel-create:address:" + address;
  for (const auto& [key, rule] :
       {std::pair{&userKey, kChannelCreatesPerUser}, {&addressKey, kChannelCreatesPerAddress}}) {
    if (!limiter_.allow(*key, rule, now)) {
      throw DomainError(ErrorKind::RateLimited, "Слишком много новых каналов. Попробуй позже.",
                        limiter_.retryAfter(*key, rule, now));
    }
  }
  // Runs the full draft, rights and quota checks included, and discards the draft. Only whether a
  // password will need hashing is returned.
  return !draftChannel(caller, guildId, body).password.empty();
}

void GuildService::createChannel(const UserRow& caller, int64_t guildId, const json& body) {
  // Draft again because the guild, the caller's role or the channel count may have changed since
  // admitChannel ran.
  ChannelDraft draft = draftChannel(caller, guildId, body);
  NewChannel& channel = draft.channel;
  if (!draft.password.empty()) {
    // Hashing happens only for voice channels given a password, and only after every check has
    // passed. A failed hash refuses the request instead of storing the channel without protection.
    auto hash = crypto::hashPassword(draft.password, settings_.passwordCost);
    if (!hash) throw DomainError(ErrorKind::Unavailable, "Не удалось сохранить пароль канала. Попробуй ещё раз.");
    channel.passwordHash = std::move(*hash);
  }
  channel.now = nowSeconds();
  int64_t channelId = 0;
  // The store rechecks the limit when it writes, which covers a channel created by another request
  // between the draft and this write.
  switch (guilds_.createChannel(channel, draft.limit, channelId)) {
    case CreateChannelOutcome::Created: break;
    case CreateChannelOutcome::LimitReached:
      throw DomainError(ErrorKind::Forbidden, limitText(channel.kind, draft.limit));
    case CreateChannelOutcome::GuildGone: throw DomainError(ErrorKind::NotFound, "Сервер не найден");
  }
  events_.communityChanged(guilds_.memberIds(guildId));
}

void GuildService::deleteChannel(const UserRow& caller, int64_t channelId) {
  // The channel row is loaded first to learn its guild, and the manager check is then made against
  // that guild.
  const ChannelRow channel = guild_access::requireChannel(guilds_, channelId, caller.id);
  guild_access::requireManager(guilds_, channel.guildId, caller.id);
  if (!guilds_.deleteChannel(channelId)) throw DomainError(ErrorKind::NotFound, "Канал не найден");
  // Voice users are evicted only after the store confirms the delete.
  voice_.evictChannel(channelId, caller.id, "Канал удалён");
  events_.communityChanged(guilds_.memberIds(channel.guildId));
}

// Returns one record per guild in overview.guilds order. Each guild's channel and member lists
// start as empty arrays, so a guild with no rows still gets empty arrays. Rows for a guild not in
// overview.guilds are collected but never emitted.
json GuildService::guildRecords(const GuildOverview& overview) const {
  std::unordered_map<int64_t, json> channels;
  std::unordered_map<int64_t, json> members;
  for (const auto& m : overview.guilds) {
    channels.emplace(m.guild.id, json::array());
    members.emplace(m.guild.id, json::array());
  }
  // Voice presence is fetched once for all channels, not once per channel.
  const GuildVoicePresence voice = voice_.presenceOf(overview.channels);
  for (const ChannelRow& c : overview.channels) {
    json record = chat_records::channel(c);
    if (const auto users = voice.usersInChannel.find(c.id); users != voice.usersInChannel.end()) {
      // The users array is set only on channels that someone is in.
      record["users"] = users->second;
    }
    channels[c.guildId].push_back(std::move(record));
  }
  for (const MemberRow& m : overview.members) {
    json record = chat_records::member(m, events_.isOnline(m.userId));
    record["voiceChannelId"] = voice.channelOf(m.guildId, m.userId);
    members[m.guildId].push_back(std::move(record));
  }
  json records = json::array();
  for (const auto& m : overview.guilds) {
    records.push_back(
        chat_records::guild(m.guild, m.myRole, std::move(channels[m.guild.id]), std::move(members[m.guild.id])));
  }
  return records;
}

// canCreate is true while ownedCount is below the limit. For example, with a limit of 5, owning 4
// gives true and owning 5 gives false.
json GuildService::snapshotSection(const UserRow& caller) {
  const GuildOverview overview = guilds_.overviewFor(caller.id);
  json invites = json::array();
  for (const GuildInviteRow& invite : overview.invites) invites.push_back(chat_records::guildInvite(invite));
  return json{{"guilds", guildRecords(overview)},
              {"invites", std::move(invites)},
              {"canCreate", overview.ownedCount < settings_.guildCreateLimit},
              {"ownedCount", overview.ownedCount},
              {"createLimit", settings_.guildCreateLimit}};
}

}  // namespace murmelo
