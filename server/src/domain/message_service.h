// Direct and channel messages: history pages, sending (text or a JPEG picture), search, the fan-out of
// each new message, and the conversation partners of the social snapshot.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/community_events.h"
#include "store/guild_store.h"
#include "store/message_store.h"
#include "store/store.h"
#include "util/rate_limiter.h"

namespace murmelo {

// Paging and search parameters as they arrived (query-string values, not yet checked).
struct HistoryQuery {
  std::optional<std::string> before;
  std::optional<std::string> limit;
  std::optional<std::string> text;  // the search term
};

class MessageService {
 public:
  MessageService(Store& store, GuildStore& guilds, MessageStore& messages, CommunityEvents& events,
                 RateLimiter& limiter)
      : store_(store), guilds_(guilds), messages_(messages), events_(events), limiter_(limiter) {}

  // Replies: {messages (oldest first), hasMore, nextBefore}.
  [[nodiscard]] nlohmann::json directHistory(const UserRow& caller, int64_t otherId, const HistoryQuery& query);
  [[nodiscard]] nlohmann::json searchDirect(const UserRow& caller, int64_t otherId, const HistoryQuery& query);
  // Returns the stored message record (the sender's page shows it from this reply).
  [[nodiscard]] nlohmann::json sendDirect(const UserRow& caller, int64_t otherId, const nlohmann::json& body);

  [[nodiscard]] nlohmann::json channelHistory(const UserRow& caller, int64_t channelId, const HistoryQuery& query);
  [[nodiscard]] nlohmann::json searchChannel(const UserRow& caller, int64_t channelId, const HistoryQuery& query);
  // The message reaches every member (the sender included) as a push.
  void sendToChannel(const UserRow& caller, int64_t channelId, const nlohmann::json& body);

  [[nodiscard]] bool hasConversation(int64_t userId, int64_t otherId) {
    return messages_.hasConversation(userId, otherId);
  }

  // Conversation partner records: everyone with a direct conversation who is not among friendIds.
  [[nodiscard]] nlohmann::json conversations(const UserRow& caller, const std::vector<int64_t>& friendIds);

  struct ChannelContext {
    GuildRow guild;
    ChannelRow channel;
  };

 private:
  void requireConversationReadable(const UserRow& caller, int64_t otherId);
  // A text channel of a guild the caller is in, with its guild; NotFound otherwise.
  ChannelContext requireTextChannel(const UserRow& caller, int64_t channelId);
  void countMessage(const UserRow& caller);

  Store& store_;
  GuildStore& guilds_;
  MessageStore& messages_;
  CommunityEvents& events_;
  RateLimiter& limiter_;
};

}  // namespace murmelo
