/*
 * Applies the voice-channel rules on top of the shared VoiceRooms record: switching, leaving,
 * kicks, evictions when a guild, channel or membership goes away, profile refreshes and presence
 * snapshots. Every seat change happens under mutex_ and goes through vacateLocked, which sends
 * peer-left to the remaining occupants and returns the guild that was left, so callers can collect
 * guild ids. Once the lock is released, announcePresence sends one social-refresh per affected
 * guild. The order of frames is deliberate: occupants hear of a newcomer before it gets its peer
 * list, and an evicted connection hears of its eviction before the others see peer-left. Refusals
 * are thrown as DomainError carrying a code and a Russian message.
 */
#include "domain/voice_service.h"

#include <algorithm>
#include <unordered_set>

#include "domain/chat_records.h"
#include "domain/clock.h"
#include "domain/domain_error.h"
#include "util/crypto.h"
#include "util/json_io.h"

namespace murmelo {
namespace {

using nlohmann::json;

// Serves both as the reason inside the refresh frame and as the coalescing key handed to
// sendCoalesced.
constexpr std::string_view kVoicePresence = "voice-presence";
// Longer than any password the channel dialog lets through; hashing more is only work for an attacker.
constexpr std::size_t kMaxPasswordBytes = 256;
// Wrong channel passwords per user and channel, and per address and channel (many accounts, one guesser).
constexpr RateRule kPasswordFailures{5, 60};
// The per-address failure rule allows twice the count of the per-user rule over the same window,
// so one address can still try several accounts, but only within a bound.
constexpr RateRule kPasswordFailuresPerAddress{10, 60};
// Password joins of any outcome: each costs an Argon2id run.
constexpr RateRule kPasswordJoinsPerUser{20, 60};
// These join rules are spent on every password attempt through allow(), whether or not it
// succeeds. The failure rules above are only checked up front and recorded on a miss.
constexpr RateRule kPasswordJoinsPerAddress{60, 60};

// Attaches a machine-readable code to the Russian text, so the client can tell refusals apart
// without parsing the message.
DomainError refusal(ErrorKind kind, std::string code, std::string message) {
  return DomainError::withCode(kind, std::move(code), std::move(message));
}

// Also used for channels that exist but are not voice channels, or that belong to a guild the
// caller is not in, so the reply does not reveal which of these cases applies.
DomainError channelNotFound() {
  return refusal(ErrorKind::NotFound, "voice_channel_not_found", "Голосовой канал не найден");
}

// A non-negative integer member, or nullopt when it is missing or anything else.
std::optional<int64_t> idMember(const json& message, const char* key) {
  const auto value = message.find(key);
  // Only JSON integers pass, so 3.0 or "3" count as missing.
  if (value == message.end() || !value->is_number_integer()) return std::nullopt;
  const auto id = value->get<int64_t>();
  // Zero passes: switchChannel reads it as leave, while kick treats it as nobody.
  if (id < 0) return std::nullopt;
  return id;
}

// The profile is copied into the seat, and later peer frames read it from there until
// profileChanged replaces it.
VoiceProfile profileOf(const UserRow& user) {
  return VoiceProfile{user.nickname, user.avatar, user.activityType, user.activityText};
}

// The peer record used by peer-joined, peer-profile and the voice-switched peer list. Its id is
// the connection id, so two devices of one user would be two peers.
json descriptor(const VoiceSeat& seat) {
  return json{{"id", seat.connectionId},
              {"name", seat.profile.name},
              {"avatar", seat.profile.avatar},
              {"userId", seat.userId},
              {"activityType", seat.profile.activityType},
              {"activityText", seat.profile.activityText}};
}

// Counts distinct users, not seats: seats of users 7, 7 and 9 give 2.
int peopleAmong(const std::vector<VoiceSeat>& seats) {
  std::unordered_set<int64_t> users;
  for (const VoiceSeat& seat : seats) users.insert(seat.userId);
  return static_cast<int>(users.size());
}

std::string frame(json body) { return jsonio::dump(body); }

// A null channel means the caller is now out of voice; musicBot is always null here.
std::string voiceSwitched(const json& channel, json peers) {
  return frame(
      json{{"type", "voice-switched"}, {"channel", channel}, {"peers", std::move(peers)}, {"musicBot", nullptr}});
}

std::string voiceKicked(std::string_view message) {
  return frame(json{{"type", "voice-kicked"}, {"message", message}});
}

}  // namespace

void VoiceService::switchChannel(const VoiceCaller& caller, const json& message) {
  const auto channelId = idMember(message, "channelId");
  // Missing, non-integer or negative ids are all refused as an unknown channel.
  if (!channelId) throw channelNotFound();
  if (*channelId == 0) return leave(caller);

  const auto channel = guilds_.channelById(*channelId);
  // An empty memberRole means the caller is not in that guild, which gets the same refusal as a
  // missing channel.
  if (!channel || channel->kind != "voice" || !guilds_.memberRole(channel->guildId, caller.userId)) {
    throw channelNotFound();
  }
  // Checked before the password, so repeating a switch to the current channel asks for no password
  // and spends none of the rate limits.
  if (const auto current = rooms_.seatOf(caller.connectionId); current && current->channelId == channel->id) {
    // Already there: an empty repeat, which the client ignores instead of rebuilding its connections.
    json record = chat_records::channel(*channel);
    record["users"] = peopleAmong(rooms_.occupants(channel->id));
    bus_.sendToConnection(caller.connectionId, voiceSwitched(record, json::array()));
    return;
  }
  // Throws before any seat changes, so a refused password leaves the caller where it was.
  if (channel->isProtected) checkPassword(caller, *channel, message);
  const auto user = store_.userById(caller.userId);
  // The user row is read fresh so that the seat carries the current nickname and avatar.
  if (!user) throw DomainError(ErrorKind::Unauthorized, "Сессия истекла. Войди в аккаунт снова.");

  // Collects the target guild plus every guild that was left; announcePresence removes the
  // duplicates.
  std::vector<int64_t> changedGuilds{channel->guildId};
  {
    std::lock_guard lock(mutex_);
    // The user's other devices are removed first, so the user ends up in only one voice channel.
    for (const int64_t guildId : evictOtherDevicesLocked(caller)) changedGuilds.push_back(guildId);
    // Leaving the previous channel sends peer-left there before the caller shows up in the new
    // one.
    if (const auto left = vacateLocked(caller.connectionId)) changedGuilds.push_back(*left);
    const VoiceSeat seat{caller.connectionId, caller.userId, channel->id, channel->guildId, profileOf(*user)};
    json peers = json::array();
    // Built once and sent to each occupant; the newcomer is not yet seated, so it never receives
    // its own peer-joined.
    const std::string joined = frame(json{{"type", "peer-joined"}, {"peer", descriptor(seat)}});
    // The others learn of the newcomer before the newcomer learns of them, so its offers find them ready.
    for (const VoiceSeat& other : rooms_.occupants(channel->id)) {
      bus_.sendToConnection(other.connectionId, joined);
      peers.push_back(descriptor(other));
    }
    (void)rooms_.take(seat);
    json record = chat_records::channel(*channel);
    // Counted after take(), so the caller is included: joining two others reports 3.
    record["users"] = peopleAmong(rooms_.occupants(channel->id));
    bus_.sendToConnection(caller.connectionId, voiceSwitched(record, std::move(peers)));
  }
  // Sent after the lock is released, because it fans out to every member of each guild.
  announcePresence(std::move(changedGuilds));
}

void VoiceService::checkPassword(const VoiceCaller& caller, const ChannelRow& channel, const json& message) {
  const int64_t now = nowSeconds();
  const std::string channelId = std::to_string(channel.id);
  const std::string userFailures = "voice-password:" + std::to_string(caller.userId) + ":" + channelId;
  const std::string addressFailures = "voice-password-address:" + caller.address + ":" + channelId;
  const auto limited = [] {
    return refusal(ErrorKind::RateLimited, "voice_rate_limited", "Слишком много попыток. Подожди минуту.");
  };
  // wouldAllow only looks at the failure windows; they are charged at the end and only on a
  // mismatch.
  if (!limiter_.wouldAllow(userFailures, kPasswordFailures, now) ||
      !limiter_.wouldAllow(addressFailures, kPasswordFailuresPerAddress, now)) {
    throw limited();
  }
  // allow() charges both join windows right away. Each attempt counts against them, even one that
  // later matches.
  if (!limiter_.allow("voice-join:user:" + std::to_string(caller.userId), kPasswordJoinsPerUser, now) ||
      !limiter_.allow("voice-join:address:" + caller.address, kPasswordJoinsPerAddress, now)) {
    throw limited();
  }
  // A missing password becomes empty, which fails the check and counts as a failure.
  const auto password = jsonio::stringMember(message, "password").value_or("");
  const std::string hash = guilds_.channelPasswordHash(channel.id);
  // Empty passwords and passwords over 256 bytes fail without calling verifyPassword; a 300-byte
  // password is recorded as a failure without hashing.
  const bool matches =
      !password.empty() && password.size() <= kMaxPasswordBytes && crypto::verifyPassword(hash, password);
  if (!matches) {
    // Both failure windows are charged, so five misses lock this user out of the channel and ten
    // lock the address out, whichever is reached first.
    limiter_.record(userFailures, kPasswordFailures, now);
    limiter_.record(addressFailures, kPasswordFailuresPerAddress, now);
    throw refusal(ErrorKind::Forbidden, "voice_bad_password", "Неверный пароль канала");
  }
}

// Always answers with a voice-switched frame that has no channel, even when the caller was not
// seated; presence is announced only if a seat was actually vacated.
void VoiceService::leave(const VoiceCaller& caller) {
  std::optional<int64_t> left;
  {
    std::lock_guard lock(mutex_);
    left = vacateLocked(caller.connectionId);
    // Leaving is idempotent: the client also sends it for a channel that has vanished.
    bus_.sendToConnection(caller.connectionId, voiceSwitched(nullptr, json::array()));
  }
  if (left) announcePresence({*left});
}

void VoiceService::kick(const VoiceCaller& caller, const json& message) {
  const auto targetId = idMember(message, "userId");
  // Read without the lock, to check permissions; the seat is read again at 325 under the lock.
  const auto own = rooms_.seatOf(caller.connectionId);
  const auto notHere = [] {
    return refusal(ErrorKind::NotFound, "voice_kick_not_found", "Пользователь уже не в этом голосовом канале");
  };
  // A missing target or a target id of 0 is answered as if the user were not in the channel.
  if (!own || !targetId || *targetId == 0) throw notHere();
  const auto forbidden = [] {
    return refusal(ErrorKind::Forbidden, "voice_kick_forbidden", "Недостаточно прав, чтобы отключить этого участника");
  };
  if (*targetId == caller.userId) throw forbidden();
  // Rights come from the channel's own guild, never from what the client has selected.
  const auto kickerRole = guilds_.memberRole(own->guildId, caller.userId);
  // Both roles come from the guild of the kicker's seat, so a target outside that guild is
  // reported as absent.
  const auto targetRole = guilds_.memberRole(own->guildId, *targetId);
  if (!kickerRole || !targetRole) throw notHere();
  // An owner may kick admins and members, an admin may kick only members, and a member may kick
  // nobody. For example, an admin kicking another admin is refused.
  const bool allowed = (*kickerRole == GuildRole::Owner && *targetRole != GuildRole::Owner) ||
                       (*kickerRole == GuildRole::Admin && *targetRole == GuildRole::Member);
  if (!allowed) throw forbidden();
  {
    std::lock_guard lock(mutex_);
    // The kicker may have switched or left between the read at 307 and the lock, so the check is
    // done again on the current seat.
    const auto current = rooms_.seatOf(caller.connectionId);
    if (!current || current->channelId != own->channelId) throw notHere();
    bool found = false;
    // Every seat the target holds in the channel is removed. occupants() returns a copy, so
    // vacating inside the loop is fine.
    for (const VoiceSeat& seat : rooms_.occupants(own->channelId)) {
      if (seat.userId != *targetId) continue;
      found = true;
      // The eviction goes out before anything that announces it.
      bus_.sendToConnection(seat.connectionId, voiceKicked("Тебя отключили от голосового канала"));
      (void)vacateLocked(seat.connectionId);
    }
    if (!found) throw notHere();
    bus_.sendToConnection(caller.connectionId, frame(json{{"type", "voice-kick-ok"}}));
  }
  // Announced after unlocking, for the guild the kick took place in.
  announcePresence({own->guildId});
}

// Removes the socket's seat and drops its relay rate window, so a reconnect gets a new connection
// id and a fresh allowance.
void VoiceService::disconnected(const std::string& connectionId) {
  std::optional<int64_t> left;
  {
    std::lock_guard lock(mutex_);
    left = vacateLocked(connectionId);
  }
  limiter_.reset(relayWindowKey(connectionId));
  if (left) announcePresence({*left});
}

void VoiceService::evictGuild(int64_t guildId, int64_t actorId, std::string_view reason) {
  std::lock_guard lock(mutex_);
  // Nothing is announced here; as the header says, the caller's own push for the guild change
  // reports it.
  evictLocked(rooms_.inGuild(guildId), actorId, reason);
}

void VoiceService::evictChannel(int64_t channelId, int64_t actorId, std::string_view reason) {
  std::lock_guard lock(mutex_);
  evictLocked(rooms_.occupants(channelId), actorId, reason);
}

void VoiceService::evictMember(int64_t guildId, int64_t userId) {
  std::lock_guard lock(mutex_);
  std::vector<VoiceSeat> seats = rooms_.ofUser(userId);
  // Keeps only the seats in this guild; the user's seats in other guilds stay.
  std::erase_if(seats, [guildId](const VoiceSeat& s) { return s.guildId != guildId; });
  // Passing the member as the actor gives each of their seats the quiet voice-switched frame
  // instead of voice-kicked.
  evictLocked(seats, userId, {});
}

// For each seat, the frame goes out before vacating, so the evicted connection hears of it before
// its channel mates see peer-left. The guild ids returned by vacateLocked are dropped.
void VoiceService::evictLocked(const std::vector<VoiceSeat>& seats, int64_t actorId, std::string_view reason) {
  for (const VoiceSeat& seat : seats) {
    // The user's own action ends quietly; anybody else is told why.
    bus_.sendToConnection(seat.connectionId,
                          seat.userId == actorId ? voiceSwitched(nullptr, json::array()) : voiceKicked(reason));
    (void)vacateLocked(seat.connectionId);
  }
}

void VoiceService::profileChanged(const UserRow& user) {
  std::lock_guard lock(mutex_);
  // updateProfile returns every seat of the user; the mates in each seat's channel get
  // peer-profile, and the seat itself is skipped.
  for (const VoiceSeat& seat : rooms_.updateProfile(user.id, profileOf(user))) {
    const std::string update = frame(json{{"type", "peer-profile"}, {"peer", descriptor(seat)}});
    for (const VoiceSeat& other : rooms_.occupants(seat.channelId)) {
      if (other.connectionId != seat.connectionId) bus_.sendToConnection(other.connectionId, update);
    }
  }
}

std::optional<int64_t> VoiceService::vacateLocked(const std::string& connectionId) {
  // The seat is removed first, so the connection that leaves never receives its own peer-left.
  const auto seat = rooms_.vacate(connectionId);
  if (!seat) return std::nullopt;
  const std::string left = frame(json{{"type", "peer-left"}, {"peerId", connectionId}});
  for (const VoiceSeat& other : rooms_.occupants(seat->channelId)) bus_.sendToConnection(other.connectionId, left);
  // Returns the guild that was left, which callers use for presence announcements; returns nullopt
  // when the connection held no seat.
  return seat->guildId;
}

std::vector<int64_t> VoiceService::evictOtherDevicesLocked(const VoiceCaller& caller) {
  std::vector<int64_t> guilds;
  for (const VoiceSeat& seat : rooms_.ofUser(caller.userId)) {
    // Skips the caller's own connection; switchChannel vacates that one itself.
    if (seat.connectionId == caller.connectionId) continue;
    bus_.sendToConnection(seat.connectionId, voiceKicked("Голосовой канал открыт на другом устройстве"));
    if (const auto left = vacateLocked(seat.connectionId)) guilds.push_back(*left);
  }
  return guilds;
}

void VoiceService::announcePresence(std::vector<int64_t> guildIds) {
  // Sorts and removes duplicates, so {5, 3, 5} sends one refresh each to guilds 3 and 5.
  std::sort(guildIds.begin(), guildIds.end());
  guildIds.erase(std::unique(guildIds.begin(), guildIds.end()), guildIds.end());
  const std::string refresh = frame(json{{"type", "social-refresh"}, {"reason", kVoicePresence}});
  for (const int64_t guildId : guildIds) {
    bus_.sendCoalesced(guilds_.memberIds(guildId), std::string(kVoicePresence), refresh);
  }
}

// True if the user holds a seat on any device.
bool VoiceService::isSeated(int64_t userId) const { return !rooms_.ofUser(userId).empty(); }

GuildVoicePresence VoiceService::presenceOf(const std::vector<ChannelRow>& channels) const {
  GuildVoicePresence presence;
  std::vector<int64_t> voiceChannels;
  for (const ChannelRow& c : channels) {
    // Channels that are not voice channels are left out of every map.
    if (c.kind != "voice") continue;
    voiceChannels.push_back(c.id);
    presence.guildOfChannel[c.id] = c.guildId;
  }
  std::unordered_map<int64_t, std::unordered_set<int64_t>> people;
  for (const VoiceSeat& seat : rooms_.inChannels(voiceChannels)) {
    people[seat.channelId].insert(seat.userId);
    // If a user held seats in two of these channels, whichever seat comes last decides
    // channelOfUser.
    presence.channelOfUser[seat.userId] = seat.channelId;
  }
  // Channels without seats get no entry in usersInChannel, rather than an entry of zero.
  for (const auto& [channelId, users] : people) presence.usersInChannel[channelId] = static_cast<int>(users.size());
  return presence;
}

}  // namespace murmelo
