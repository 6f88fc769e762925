/*
 * Keeps each connection's voice seat in a map keyed by connection id, together with an arrival
 * number, so lists come out in the order seats were taken. take replaces a connection's seat and
 * returns the old one, and vacate removes it. The list queries filter every seat with a predicate
 * through collectLocked while the mutex is held. updateProfile rewrites the profile on every seat
 * of one user and returns those seats.
 */
#include "realtime/local_voice_rooms.h"

#include <algorithm>

namespace murmelo::realtime {

template <typename Keep>
std::vector<VoiceSeat> LocalVoiceRooms::collectLocked(Keep keep) const {
  // These pointers into seats_ are valid only while the caller holds the lock, which every caller
  // does.
  std::vector<const Entry*> picked;
  for (const auto& [id, entry] : seats_) {
    if (keep(entry.seat)) picked.push_back(&entry);
  }
  // Sorting by arrival gives the same order whatever the map's iteration order: seats with
  // arrivals 4, 2 and 7 come back as 2, 4, 7.
  std::sort(picked.begin(), picked.end(), [](const Entry* a, const Entry* b) { return a->arrival < b->arrival; });
  std::vector<VoiceSeat> seats;
  seats.reserve(picked.size());
  for (const Entry* entry : picked) seats.push_back(entry->seat);
  return seats;
}

std::optional<VoiceSeat> LocalVoiceRooms::take(const VoiceSeat& seat) {
  std::lock_guard lock(mutex_);
  std::optional<VoiceSeat> previous;
  const auto it = seats_.find(seat.connectionId);
  if (it != seats_.end()) previous = it->second.seat;
  // A seat taken again, such as a move to another channel, gets a fresh arrival number and so
  // moves to the end of every list.
  seats_[seat.connectionId] = Entry{seat, nextArrival_++};
  return previous;
}

std::optional<VoiceSeat> LocalVoiceRooms::vacate(const std::string& connectionId) {
  std::lock_guard lock(mutex_);
  const auto it = seats_.find(connectionId);
  if (it == seats_.end()) return std::nullopt;
  // The seat is moved out before erase, because erase destroys the entry.
  VoiceSeat seat = std::move(it->second.seat);
  seats_.erase(it);
  return seat;
}

std::optional<VoiceSeat> LocalVoiceRooms::seatOf(const std::string& connectionId) const {
  std::lock_guard lock(mutex_);
  const auto it = seats_.find(connectionId);
  if (it == seats_.end()) return std::nullopt;
  return it->second.seat;
}

std::vector<VoiceSeat> LocalVoiceRooms::occupants(int64_t channelId) const {
  std::lock_guard lock(mutex_);
  return collectLocked([channelId](const VoiceSeat& s) { return s.channelId == channelId; });
}

std::vector<VoiceSeat> LocalVoiceRooms::inChannels(const std::vector<int64_t>& channelIds) const {
  std::lock_guard lock(mutex_);
  return collectLocked([&channelIds](const VoiceSeat& s) {
    return std::find(channelIds.begin(), channelIds.end(), s.channelId) != channelIds.end();
  });
}

std::vector<VoiceSeat> LocalVoiceRooms::ofUser(int64_t userId) const {
  std::lock_guard lock(mutex_);
  return collectLocked([userId](const VoiceSeat& s) { return s.userId == userId; });
}

std::vector<VoiceSeat> LocalVoiceRooms::inGuild(int64_t guildId) const {
  std::lock_guard lock(mutex_);
  return collectLocked([guildId](const VoiceSeat& s) { return s.guildId == guildId; });
}

std::vector<VoiceSeat> LocalVoiceRooms::updateProfile(int64_t userId, const VoiceProfile& profile) {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : seats_) {
    if (entry.seat.userId == userId) entry.seat.profile = profile;
  }
  // Returns the user's seats after the update, in arrival order, so the caller can tell each
  // affected channel.
  return collectLocked([userId](const VoiceSeat& s) { return s.userId == userId; });
}

}  // namespace murmelo::realtime
