// Limits of guilds, invitations and messages. The client repeats the first group in its dialogs and
// composer; the rest are the server's own caps.
#pragma once
#include <cstddef>
#include <cstdint>

namespace murmelo::chat_limits {

// Shared with the client
constexpr std::size_t kGuildNameMin = 2;
constexpr std::size_t kGuildNameMax = 48;
constexpr std::size_t kChannelNameMax = 32;
constexpr std::size_t kChannelPasswordMax = 64;
constexpr int kDefaultChannelLimit = 20;  // per kind and guild
constexpr std::size_t kMessageTextMax = 1000;
constexpr std::size_t kMessageImageMaxChars = 900000;  // the client's encoded picture limit

// The server's own
constexpr int kGuildsPerUser = 100;
constexpr int kMembersPerGuild = 1000;
constexpr int kActiveLinksPerGuild = 100;
constexpr int64_t kLinkMaxUsesCap = 10000;
constexpr int64_t kLinkExpiresHoursCap = 8760;
constexpr int kHistoryPageDefault = 100;
constexpr int kHistoryPageMax = 100;
constexpr int kSearchPageDefault = 50;
constexpr int kSearchPageMax = 100;
constexpr std::size_t kSearchQueryMin = 3;
constexpr std::size_t kSearchQueryMax = 100;
// A page of history stops early once its pictures reach this size, so replies stay a few megabytes.
constexpr std::size_t kPageImageBytes = 8 * 1024 * 1024;
// Messages per user: a steady 5 a second with bursts.
constexpr int kMessagesPerWindow = 50;
constexpr int64_t kMessageWindowSeconds = 10;

}  // namespace murmelo::chat_limits
