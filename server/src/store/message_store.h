// Storage of direct and channel messages. A message is written with a synchronous commit, so a call that
// returned has put it on disk. History and search pages go backwards from a message id (keyset paging).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/upload_store.h"

namespace murmelo {

// The message a reply answers, as its quote shows it. A quoted message that no longer exists is deleted:
// its text and author are no longer shown.
struct QuotedMessage {
  int64_t id = 0;
  std::string authorName;  // as it was when sent
  std::string text;        // empty for a picture
  bool deleted = false;
};

struct StoredMessage {
  int64_t id = 0;
  int64_t fromUserId = 0;
  std::string authorName;  // as it was when sent
  std::string avatar;      // the author's avatar now
  std::string text;
  std::string image;  // upload address, or empty
  int64_t createdAtMs = 0;
  int64_t channelId = 0;  // channel messages only
  std::optional<QuotedMessage> replyTo;
};

struct NewMessage {
  int64_t fromUserId = 0;
  std::string authorName;
  std::string text;
  std::string image;  // the picture's address, or empty
  // Stored with the message in its transaction, so an acknowledged message never lacks its picture.
  std::optional<UploadFile> picture;
  int64_t createdAtMs = 0;
  // A message of the same conversation, found with directQuote or channelQuote.
  std::optional<QuotedMessage> replyTo;
};

struct PageRequest {
  int64_t beforeId = 0;  // 0: from the newest
  int limit = 50;
  // Pictures are large: a page also ends once it holds this many bytes of them (never before its first message).
  std::size_t maxImageBytes = 0;
};

struct MessagePage {
  std::vector<StoredMessage> messages;  // oldest first
  bool hasMore = false;                 // older messages exist before the first one
};

struct ConversationPartnerRow {
  int64_t id = 0;
  std::string nickname;
  bool isBot = false;
};

class MessageStore {
 public:
  virtual ~MessageStore() = default;

  virtual StoredMessage addDirectMessage(int64_t toUserId, const NewMessage& message) = 0;
  virtual bool hasConversation(int64_t userId, int64_t otherId) = 0;
  virtual MessagePage directHistory(int64_t userId, int64_t otherId, const PageRequest& page) = 0;
  // query is matched as a substring, case-insensitively; at least three characters.
  virtual MessagePage searchDirect(int64_t userId, int64_t otherId, std::string_view query,
                                   const PageRequest& page) = 0;
  // The message as a quote, when it belongs to the conversation of these two users; nullopt otherwise.
  virtual std::optional<QuotedMessage> directQuote(int64_t userId, int64_t otherId, int64_t messageId) = 0;
  // Everyone the user has a direct conversation with, most recent first.
  virtual std::vector<ConversationPartnerRow> conversationPartners(int64_t userId) = 0;

  // nullopt when the channel no longer exists.
  virtual std::optional<StoredMessage> addChannelMessage(int64_t channelId, const NewMessage& message) = 0;
  virtual MessagePage channelHistory(int64_t channelId, const PageRequest& page) = 0;
  // The message as a quote, when it belongs to this channel; nullopt otherwise.
  virtual std::optional<QuotedMessage> channelQuote(int64_t channelId, int64_t messageId) = 0;
  virtual MessagePage searchChannel(int64_t channelId, std::string_view query, const PageRequest& page) = 0;
};

}  // namespace murmelo
