/*
 * Implements the message endpoints, each running access checks, then input parsing, then the store
 * call. Direct access needs friendship or an existing conversation; channel access needs
 * membership of the guild and a text channel. History and search turn raw query-string values into
 * a PageRequest before the store is asked. Sends also pass the shared per-user message limit,
 * build a NewMessage from the JSON body and attach a quote taken from the same conversation. The
 * stored record is then pushed: to the recipient for a direct send, which also returns it to the
 * sender, or to every guild member for a channel send.
 */
#include "domain/message_service.h"

#include <algorithm>
#include <charconv>

#include "domain/chat_limits.h"
#include "domain/chat_records.h"
#include "domain/clock.h"
#include "domain/domain_error.h"
#include "domain/guild_access.h"
#include "domain/image_data.h"
#include "domain/validation.h"
#include "util/text.h"
#include "util/upload_names.h"

namespace murmelo {
namespace {

using nlohmann::json;
namespace limits = chat_limits;

const char* const kNoConversation = "Переписка недоступна";
// Used both for a missing recipient and for a non-friend with no conversation, so a refused send
// does not tell the two apart.
const char* const kFriendsOnly = "Писать можно только друзьям";

// The whole string must parse as a decimal number above zero. "12a" stops early and "0" or "-5"
// are too small, so both give nullopt. An empty string or a value beyond int64 makes from_chars
// report an error, which also gives nullopt.
std::optional<int64_t> positiveNumber(const std::string& value) {
  int64_t number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size() || number <= 0) return std::nullopt;
  return number;
}

// An absent value keeps the default: no beforeId, and defaultLimit as the limit. A present limit
// must lie between 1 and maxLimit, so "0", "abc" or maxLimit + 1 are refused. Because the limit
// never exceeds maxLimit, the cast to int cannot truncate.
PageRequest pageOf(const HistoryQuery& query, int defaultLimit, int maxLimit) {
  PageRequest page;
  page.limit = defaultLimit;
  page.maxImageBytes = limits::kPageImageBytes;
  if (query.before) {
    const auto before = positiveNumber(*query.before);
    if (!before) throw DomainError(ErrorKind::Invalid, "Некорректная граница страницы");
    page.beforeId = *before;
  }
  if (query.limit) {
    const auto limit = positiveNumber(*query.limit);
    if (!limit || *limit > maxLimit) {
      throw DomainError(ErrorKind::Invalid, "Размер страницы: от 1 до " + std::to_string(maxLimit) + " сообщений");
    }
    page.limit = static_cast<int>(*limit);
  }
  return page;
}

std::string searchTerm(const HistoryQuery& query) {
  const std::string term = validation::cleanLine(query.text.value_or(""));
  // Length is counted in code points after cleaning, so a three-letter Cyrillic word counts as 3,
  // not as its 6 bytes.
  const std::size_t length = text::codePointCount(term);
  if (length < limits::kSearchQueryMin || length > limits::kSearchQueryMax) {
    throw DomainError(ErrorKind::Invalid, "Для поиска введи от 3 до 100 символов");
  }
  return term;
}

// The id a send answers (reply_to_message_id), 0 for none; only its form is checked here.
int64_t replyIdOf(const json& body) {
  // An absent or null field means no reply. A string "5", a float 5.0, zero or a negative number
  // are refused, while 5 gives 5.
  const auto reply = body.find("reply_to_message_id");
  if (reply == body.end() || reply->is_null()) return 0;
  if (!reply->is_number_integer() || reply->get<int64_t>() <= 0) {
    throw DomainError(ErrorKind::Invalid, "Некорректный ответ на сообщение");
  }
  return reply->get<int64_t>();
}

// A quote is built only from the same conversation: from anywhere else it would show a message the
// sender may not be able to read.
QuotedMessage requireQuote(std::optional<QuotedMessage> quote) {
  // A quote that is not found here is refused as Invalid, whether the id never existed or belongs
  // to another conversation.
  if (!quote) throw DomainError(ErrorKind::Invalid, "Сообщение, на которое ты отвечаешь, не найдено в этой переписке");
  return std::move(*quote);
}

// The send body: a text, a JPEG picture, or both, perhaps answering a message (the caller finds the
// quote). Shared publications are checked for form; a shared post never exists here.
NewMessage messageFrom(const json& body, const UserRow& author) {
  NewMessage message;
  message.fromUserId = author.id;
  message.authorName = author.nickname;
  // The timestamp is taken when the body is parsed, which happens after the access and rate
  // checks.
  message.createdAtMs = nowMilliseconds();
  const auto textIt = body.find("text");
  if (textIt != body.end() && !textIt->is_null()) {
    if (!textIt->is_string()) throw DomainError(ErrorKind::Invalid, "Текст сообщения должен быть строкой");
    // The text is cleaned before its length is measured, so the limit applies to what is stored.
    message.text = validation::cleanMultiline(textIt->get<std::string>());
    if (text::codePointCount(message.text) > limits::kMessageTextMax) {
      throw DomainError(ErrorKind::Invalid, "Сообщение длиннее 1000 символов");
    }
  }
  const auto imageIt = body.find("image");
  if (imageIt != body.end() && !imageIt->is_null()) {
    if (!imageIt->is_string()) throw DomainError(ErrorKind::Invalid, "Фотография должна быть JPEG-изображением");
    const std::string& address = imageIt->get_ref<const std::string&>();
    // The encoded address is measured before any decoding, so an oversized picture gives TooLarge
    // without being decoded. A picture that is too small but malformed gives Invalid instead.
    if (address.size() > limits::kMessageImageMaxChars) {
      throw DomainError(ErrorKind::TooLarge, "Фотография слишком большая. Уменьши её и попробуй снова.");
    }
    // An empty image string counts as no picture.
    if (!address.empty()) {
      auto picture = image_data::acceptablePicture(address, limits::kMessageImageMaxChars);
      if (!picture) throw DomainError(ErrorKind::Invalid, "Фотография должна быть JPEG-изображением");
      // Stored apart under a new name; the record and every push carry only its address.
      message.picture = UploadFile{upload_names::newName(picture->type), std::move(picture->bytes)};
      message.image = upload_names::address(message.picture->name);
    }
  }
  const auto shared = body.find("shared_post_id");
  // Any non-null value is refused, whatever its form.
  if (shared != body.end() && !shared->is_null()) throw DomainError(ErrorKind::NotFound, "Публикация недоступна");
  // This runs after cleaning, so text that cleans to nothing and comes without a picture counts as
  // empty.
  if (message.text.empty() && message.image.empty()) throw DomainError(ErrorKind::Invalid, "Сообщение пустое");
  return message;
}

// Records keep the page's order, and chat_records::page adds the paging fields around them.
json directPage(const MessagePage& page) {
  json records = json::array();
  for (const StoredMessage& m : page.messages) records.push_back(chat_records::directMessage(m));
  return chat_records::page(page, std::move(records));
}

json channelPage(const MessagePage& page, const MessageService::ChannelContext& where) {
  json records = json::array();
  for (const StoredMessage& m : page.messages) {
    records.push_back(chat_records::channelMessage(m, where.guild, where.channel));
  }
  return chat_records::page(page, std::move(records));
}

}  // namespace

// One key per user is shared by direct and channel sends, so both draw on the same window. The
// retry hint is the whole window length, not a value computed by the limiter.
void MessageService::countMessage(const UserRow& caller) {
  const RateRule rule{limits::kMessagesPerWindow, limits::kMessageWindowSeconds};
  if (!limiter_.allow("message:" + std::to_string(caller.id), rule, nowSeconds())) {
    throw DomainError(ErrorKind::RateLimited, "Слишком много сообщений подряд. Подожди немного.",
                      limits::kMessageWindowSeconds);
  }
}

// Friends may read even before any message exists. Non-friends read only an existing conversation;
// otherwise the conversation gets NotFound.
void MessageService::requireConversationReadable(const UserRow& caller, int64_t otherId) {
  if (otherId == caller.id) throw DomainError(ErrorKind::Invalid, "Нельзя переписываться с самим собой");
  if (store_.relation(caller.id, otherId) == Relation::Friends) return;
  if (!messages_.hasConversation(caller.id, otherId)) throw DomainError(ErrorKind::NotFound, kNoConversation);
}

json MessageService::directHistory(const UserRow& caller, int64_t otherId, const HistoryQuery& query) {
  // Access is checked before the paging values, so an unreadable conversation answers NotFound
  // even when the paging is malformed.
  requireConversationReadable(caller, otherId);
  return directPage(
      messages_.directHistory(caller.id, otherId, pageOf(query, limits::kHistoryPageDefault, limits::kHistoryPageMax)));
}

json MessageService::searchDirect(const UserRow& caller, int64_t otherId, const HistoryQuery& query) {
  requireConversationReadable(caller, otherId);
  // The term is checked before the paging values, so a bad term is reported first.
  const std::string term = searchTerm(query);
  return directPage(messages_.searchDirect(caller.id, otherId, term,
                                           pageOf(query, limits::kSearchPageDefault, limits::kSearchPageMax)));
}

json MessageService::sendDirect(const UserRow& caller, int64_t otherId, const json& body) {
  if (otherId == caller.id) throw DomainError(ErrorKind::Invalid, "Нельзя написать самому себе");
  const auto recipient = store_.userById(otherId);
  if (!recipient) throw DomainError(ErrorKind::Forbidden, kFriendsOnly);
  if (recipient->isBot) throw DomainError(ErrorKind::Forbidden, "Боту нельзя написать");
  // Friends write; a conversation that exists goes on after the friendship ends.
  if (store_.relation(caller.id, otherId) != Relation::Friends && !messages_.hasConversation(caller.id, otherId)) {
    throw DomainError(ErrorKind::Forbidden, kFriendsOnly);
  }
  // Counted before the picture is decoded: refused pictures cost the sender its allowance too.
  countMessage(caller);
  // The reply id's form is checked before messageFrom runs, so a bad id fails before any picture
  // is decoded.
  const int64_t replyTo = replyIdOf(body);
  NewMessage message = messageFrom(body, caller);
  // The quote is looked up only within this pair's conversation.
  if (replyTo > 0) message.replyTo = requireQuote(messages_.directQuote(caller.id, otherId, replyTo));
  StoredMessage stored = messages_.addDirectMessage(otherId, message);
  // The avatar is set on the returned copy after storing, for the record and the push.
  stored.avatar = caller.avatar;
  json record = chat_records::directMessage(stored);
  // Only the recipient is pushed to; the sender gets the same record as the reply.
  events_.directMessage(otherId, record);
  return record;
}

MessageService::ChannelContext MessageService::requireTextChannel(const UserRow& caller, int64_t channelId) {
  ChannelRow channel = guild_access::requireChannel(guilds_, channelId, caller.id);
  // A channel that is not a text channel skips the guild lookup. It then gets the same NotFound as
  // a missing guild.
  auto guild = channel.kind == "text" ? guilds_.guildById(channel.guildId) : std::nullopt;
  if (!guild) throw DomainError(ErrorKind::NotFound, "Канал не найден");
  return ChannelContext{std::move(*guild), std::move(channel)};
}

json MessageService::channelHistory(const UserRow& caller, int64_t channelId, const HistoryQuery& query) {
  const ChannelContext where = requireTextChannel(caller, channelId);
  // The store is asked only after the channel passed the access check.
  return channelPage(
      messages_.channelHistory(channelId, pageOf(query, limits::kHistoryPageDefault, limits::kHistoryPageMax)), where);
}

json MessageService::searchChannel(const UserRow& caller, int64_t channelId, const HistoryQuery& query) {
  const ChannelContext where = requireTextChannel(caller, channelId);
  const std::string term = searchTerm(query);
  return channelPage(
      messages_.searchChannel(channelId, term, pageOf(query, limits::kSearchPageDefault, limits::kSearchPageMax)),
      where);
}

void MessageService::sendToChannel(const UserRow& caller, int64_t channelId, const json& body) {
  // The channel is checked before the rate limit, so sends to an unreachable channel do not use
  // the caller's allowance.
  const ChannelContext where = requireTextChannel(caller, channelId);
  countMessage(caller);
  const int64_t replyTo = replyIdOf(body);
  NewMessage message = messageFrom(body, caller);
  if (replyTo > 0) message.replyTo = requireQuote(messages_.channelQuote(channelId, replyTo));
  auto stored = messages_.addChannelMessage(channelId, message);
  // An empty result from the store is reported as NotFound, even though the channel passed the
  // check above.
  if (!stored) throw DomainError(ErrorKind::NotFound, "Канал не найден");
  stored->avatar = caller.avatar;
  // Every member may read every channel for now, so every member is a viewer.
  events_.guildMessage(guilds_.memberIds(where.guild.id),
                       chat_records::channelMessage(*stored, where.guild, where.channel));
}

json MessageService::conversations(const UserRow& caller, const std::vector<int64_t>& friendIds) {
  json partners = json::array();
  // Each partner is searched linearly in friendIds, so the cost grows with partners times friends.
  // Friends are skipped here because they appear elsewhere in the snapshot.
  for (const ConversationPartnerRow& p : messages_.conversationPartners(caller.id)) {
    if (std::find(friendIds.begin(), friendIds.end(), p.id) != friendIds.end()) continue;
    partners.push_back(json{{"id", p.id}, {"nickname", p.nickname}, {"isBot", p.isBot}});
  }
  return partners;
}

}  // namespace murmelo
