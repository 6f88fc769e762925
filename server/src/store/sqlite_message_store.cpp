/*
 * Stores and pages chat messages of two kinds, direct ones between a pair of users and ones posted
 * in channels, in one SQLite database. Writes run inside the callback given to commits_.run, on
 * the database it passes in, while reads lock mutex_ and use db_. History and search each build
 * one statement ordered by descending id and bounded by upperBound. They share readMessage and
 * collectPage, which turn the rows into a page returned oldest first. A direct conversation is
 * keyed by the ordered pair from pairOf, so calls from either user reach the same rows.
 */
#include <algorithm>
#include <limits>

#include "store/sqlite_chat_stores.h"
#include "store/sqlite_uploads.h"

namespace murmelo {
namespace {

using sqlite::Statement;
using Lock = std::lock_guard<std::mutex>;

// Spliced into the literals below, so every query is one fixed text. The quoted message (q) comes in the
// same query, by its primary key: a page costs one statement however many of its messages are replies.
#define MESSAGE_COLUMNS                                                                              \
  "m.id, m.from_user, m.author_name, u.avatar, m.text, m.image, m.created_at_ms, m.reply_to, q.id, " \
  "q.author_name, q.text"
// Joins the quoted message only when it lies in the same pair as the reply, so a reply_to that
// points into another conversation reads as a deleted quote.
#define DIRECT_QUOTE_JOIN \
  " LEFT JOIN direct_messages q ON q.id = m.reply_to AND q.user_low = m.user_low AND q.user_high = m.user_high "
// Same rule for channels: a quote is found only inside the reply's own channel.
#define CHANNEL_QUOTE_JOIN " LEFT JOIN channel_messages q ON q.id = m.reply_to AND q.channel_id = m.channel_id "

// Column numbers follow MESSAGE_COLUMNS: 0 to 6 are the message, 7 is its reply_to, and 8 to 10
// are the joined quote. channelId is not among them, so channel reads set it afterwards.
StoredMessage readMessage(const Statement& s) {
  StoredMessage message{.id = s.integer(0),
                        .fromUserId = s.integer(1),
                        .authorName = s.text(2),
                        .avatar = s.text(3),
                        .text = s.text(4),
                        .image = s.text(5),
                        .createdAtMs = s.integer(6)};
  // reply_to is 0 when the message quotes nothing, as replyId writes it, so replyTo stays empty
  // for any value not above 0.
  if (const int64_t replyTo = s.integer(7); replyTo > 0) {
    // A quoted row that is gone (its id reads as 0 from the outer join) shows as deleted.
    message.replyTo = s.integer(8) == 0 ? QuotedMessage{.id = replyTo, .deleted = true}
                                        : QuotedMessage{.id = replyTo, .authorName = s.text(9), .text = s.text(10)};
  }
  return message;
}

// Reads only the first row. The callers select by primary key within one conversation or channel,
// so an empty result means no such message there.
std::optional<QuotedMessage> readQuote(Statement& s) {
  if (!s.step()) return std::nullopt;
  return QuotedMessage{.id = s.integer(0), .authorName = s.text(1), .text = s.text(2)};
}

int64_t replyId(const NewMessage& message) { return message.replyTo ? message.replyTo->id : 0; }

// Builds the stored message from what was sent rather than reading the row back; avatar is not set
// here.
StoredMessage storedFrom(const NewMessage& message, int64_t id, int64_t channelId) {
  return StoredMessage{.id = id,
                       .fromUserId = message.fromUserId,
                       .authorName = message.authorName,
                       .text = message.text,
                       .image = message.image,
                       .createdAtMs = message.createdAtMs,
                       .channelId = channelId,
                       .replyTo = message.replyTo};
}

// A beforeId of 0 or below asks for the newest page, because the largest int64 lets m.id < ? admit
// every row. A beforeId of 50 returns ids 49 and older, so passing the oldest id of the last page
// walks backwards.
int64_t upperBound(const PageRequest& page) {
  return page.beforeId > 0 ? page.beforeId : std::numeric_limits<int64_t>::max();
}

// Reads newest first, at most limit messages and at most maxImageBytes of pictures (but always the first
// message), and hands the page back oldest first. The statement asks for one row more than the limit,
// which tells whether older messages remain.
MessagePage collectPage(Statement& s, const PageRequest& page) {
  MessagePage result;
  std::size_t imageBytes = 0;
  while (s.step()) {
    // With limit 3 over rows 10, 9, 8, 7, the fourth row meets a full page, sets hasMore and is
    // never read. A limit of 0 sets hasMore on the first row and returns no messages.
    if (static_cast<int>(result.messages.size()) == page.limit) {
      result.hasMore = true;
      break;
    }
    StoredMessage message = readMessage(s);
    imageBytes += message.image.size();
    // The budget is not checked for the first message, so one picture larger than maxImageBytes
    // still makes a page, and maxImageBytes 0 means no picture cap. Example: with a cap of 100 and
    // pictures of 60 then 50 bytes, the total of 110 stops at the second message, which then
    // starts the next page.
    if (!result.messages.empty() && page.maxImageBytes > 0 && imageBytes > page.maxImageBytes) {
      result.hasMore = true;
      break;
    }
    result.messages.push_back(std::move(message));
  }
  // Rows came newest first; reversing them gives oldest first, so 10, 9, 8 becomes 8, 9, 10.
  std::reverse(result.messages.begin(), result.messages.end());
  return result;
}

// The owner's marker in the scope column AND the query in the text, each one quoted phrase: the search
// language's operators in the query stay plain text, and the marker itself is never searched. The markers
// are built the way the schema's search_scope columns build them.
std::string scopedQuery(std::string_view marker, std::string_view query) {
  // Doubling every double quote keeps the whole query inside one phrase: the query ab"c is written
  // as "ab""c".
  std::string phrase = "search_scope : \"" + std::string(marker) + "\" AND text : \"";
  for (char c : query) {
    if (c == '"') phrase += '"';
    phrase += c;
  }
  phrase += '"';
  return phrase;
}

// The channel id framed by the same delimiter byte on both sides, as the channel search_scope
// column is built.
std::string channelMarker(int64_t channelId) { return "\x01" + std::to_string(channelId) + "\x01"; }

// Expects the ordered pair from pairOf. A second delimiter byte splits low from high, so 1 with 23
// and 12 with 3 give different markers.
std::string pairMarker(int64_t low, int64_t high) {
  return "\x01" + std::to_string(low) + "\x02" + std::to_string(high) + "\x01";
}

// Sorts the two ids, so (5, 3) and (3, 5) both give (3, 5), the key of their conversation.
std::pair<int64_t, int64_t> pairOf(int64_t a, int64_t b) { return {std::min(a, b), std::max(a, b)}; }

}  // namespace

SqliteMessageStore::SqliteMessageStore(const std::string& path) : db_(path) {
  // Synchronous commits: a message is acknowledged only after it reached the disk.
  openChatConnection(db_, path, true);
}

StoredMessage SqliteMessageStore::addDirectMessage(int64_t toUserId, const NewMessage& message) {
  const auto pair = pairOf(message.fromUserId, toUserId);
  const int64_t low = pair.first;
  const int64_t high = pair.second;
  int64_t id = 0;
  // Creating the conversation, inserting the message, storing its picture and moving
  // last_message_id all happen in this one callback.
  commits_.run([&](sqlite::Database& db) {
    // On the first message this creates the conversation row with last_message_id 0. Later
    // messages hit the conflict clause and leave the row as it is.
    Statement conversation(db,
                           "INSERT INTO direct_conversations (user_low, user_high, last_message_id) VALUES (?,?,0) "
                           "ON CONFLICT (user_low, user_high) DO NOTHING");
    conversation.bind(1, low).bind(2, high).run();
    Statement insert(db,
                     "INSERT INTO direct_messages (user_low, user_high, from_user, author_name, text, image, "
                     "created_at_ms, reply_to) VALUES (?,?,?,?,?,?,?,?)");
    insert.bind(1, low)
        .bind(2, high)
        .bind(3, message.fromUserId)
        .bind(4, message.authorName)
        .bind(5, message.text)
        .bind(6, message.image)
        .bind(7, message.createdAtMs)
        .bind(8, replyId(message))
        .run();
    // Read right after the message insert, because insertUpload adds a row of its own and
    // lastInsertId would then name the upload.
    id = db.lastInsertId();
    if (message.picture) insertUpload(db, *message.picture);
    // Points the conversation at this message; conversationPartners sorts by this value.
    Statement last(db, "UPDATE direct_conversations SET last_message_id = ? WHERE user_low = ? AND user_high = ?");
    last.bind(1, id).bind(2, low).bind(3, high).run();
  });
  // A channelId of 0 marks a direct message.
  return storedFrom(message, id, 0);
}

// True once a first message between the two has been stored, since addDirectMessage creates the
// row.
bool SqliteMessageStore::hasConversation(int64_t userId, int64_t otherId) {
  Lock lock(mutex_);
  const auto [low, high] = pairOf(userId, otherId);
  Statement s(db_, "SELECT 1 FROM direct_conversations WHERE user_low = ? AND user_high = ?");
  return s.bind(1, low).bind(2, high).step();
}

MessagePage SqliteMessageStore::directHistory(int64_t userId, int64_t otherId, const PageRequest& page) {
  Lock lock(mutex_);
  const auto [low, high] = pairOf(userId, otherId);
  Statement s(db_,
              "SELECT " MESSAGE_COLUMNS " FROM direct_messages m JOIN users u ON u.id = m.from_user" DIRECT_QUOTE_JOIN
              "WHERE m.user_low = ? AND m.user_high = ? AND m.id < ? ORDER BY m.id DESC LIMIT ?");
  // Asks for limit + 1 rows so collectPage can tell whether older ones remain. Widening to int64
  // first keeps that sum from overflowing int.
  s.bind(1, low).bind(2, high).bind(3, upperBound(page)).bind(4, static_cast<int64_t>(page.limit) + 1);
  return collectPage(s, page);
}

MessagePage SqliteMessageStore::searchDirect(int64_t userId, int64_t otherId, std::string_view query,
                                             const PageRequest& page) {
  Lock lock(mutex_);
  const auto [low, high] = pairOf(userId, otherId);
  // The search table's rowid is the message id, so paging by beforeId works as in directHistory.
  // Besides the scope marker in MATCH, the user_low/user_high filter keeps results to this pair.
  Statement s(db_, "SELECT " MESSAGE_COLUMNS
                   " FROM direct_messages_search JOIN direct_messages m ON m.id = direct_messages_search.rowid "
                   "JOIN users u ON u.id = m.from_user" DIRECT_QUOTE_JOIN
                   "WHERE direct_messages_search MATCH ? "
                   "AND direct_messages_search.rowid < ? AND m.user_low = ? AND m.user_high = ? "
                   "ORDER BY direct_messages_search.rowid DESC LIMIT ?");
  s.bind(1, scopedQuery(pairMarker(low, high), query)).bind(2, upperBound(page)).bind(3, low).bind(4, high);
  s.bind(5, static_cast<int64_t>(page.limit) + 1);
  return collectPage(s, page);
}

// Finds the message only within this pair, so an id from another conversation yields nullopt.
std::optional<QuotedMessage> SqliteMessageStore::directQuote(int64_t userId, int64_t otherId, int64_t messageId) {
  Lock lock(mutex_);
  const auto [low, high] = pairOf(userId, otherId);
  Statement s(db_, "SELECT id, author_name, text FROM direct_messages WHERE id = ? AND user_low = ? AND user_high = ?");
  s.bind(1, messageId).bind(2, low).bind(3, high);
  return readQuote(s);
}

std::vector<ConversationPartnerRow> SqliteMessageStore::conversationPartners(int64_t userId) {
  Lock lock(mutex_);
  // ?1 is bound once and used three times. The CASE picks whichever side of the pair is not
  // userId, and the conversation with the newest last message comes first.
  Statement s(db_,
              "SELECT u.id, u.nickname, u.is_bot FROM direct_conversations c "
              "JOIN users u ON u.id = (CASE WHEN c.user_low = ?1 THEN c.user_high ELSE c.user_low END) "
              "WHERE c.user_low = ?1 OR c.user_high = ?1 ORDER BY c.last_message_id DESC");
  s.bind(1, userId);
  std::vector<ConversationPartnerRow> partners;
  while (s.step()) partners.push_back(ConversationPartnerRow{s.integer(0), s.text(1), s.boolean(2)});
  return partners;
}

std::optional<StoredMessage> SqliteMessageStore::addChannelMessage(int64_t channelId, const NewMessage& message) {
  int64_t id = 0;
  commits_.run([&](sqlite::Database& db) {
    // The channel may have been deleted since the caller's rights were checked.
    Statement insert(db,
                     "INSERT INTO channel_messages (channel_id, from_user, author_name, text, image, created_at_ms, "
                     "reply_to) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7 WHERE EXISTS (SELECT 1 FROM channels WHERE id = ?1)");
    insert.bind(1, channelId)
        .bind(2, message.fromUserId)
        .bind(3, message.authorName)
        .bind(4, message.text)
        .bind(5, message.image)
        .bind(6, message.createdAtMs)
        .bind(7, replyId(message));
    // run returns the number of changed rows. 0 means the channel is gone, so neither the message
    // nor its picture is stored, and id stays 0, which becomes nullopt below.
    if (insert.run() == 0) return;
    // Taken before insertUpload for the same reason as in addDirectMessage.
    id = db.lastInsertId();
    if (message.picture) insertUpload(db, *message.picture);
  });
  if (id == 0) return std::nullopt;
  return storedFrom(message, id, channelId);
}

MessagePage SqliteMessageStore::channelHistory(int64_t channelId, const PageRequest& page) {
  Lock lock(mutex_);
  Statement s(db_,
              "SELECT " MESSAGE_COLUMNS " FROM channel_messages m JOIN users u ON u.id = m.from_user" CHANNEL_QUOTE_JOIN
              "WHERE m.channel_id = ? AND m.id < ? ORDER BY m.id DESC LIMIT ?");
  s.bind(1, channelId).bind(2, upperBound(page)).bind(3, static_cast<int64_t>(page.limit) + 1);
  MessagePage result = collectPage(s, page);
  // readMessage does not read the channel, so each message gets it here.
  for (auto& m : result.messages) m.channelId = channelId;
  return result;
}

// Only a message of this channel is found; any other id gives nullopt.
std::optional<QuotedMessage> SqliteMessageStore::channelQuote(int64_t channelId, int64_t messageId) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT id, author_name, text FROM channel_messages WHERE id = ? AND channel_id = ?");
  s.bind(1, messageId).bind(2, channelId);
  return readQuote(s);
}

MessagePage SqliteMessageStore::searchChannel(int64_t channelId, std::string_view query, const PageRequest& page) {
  Lock lock(mutex_);
  Statement s(db_, "SELECT " MESSAGE_COLUMNS
                   " FROM channel_messages_search JOIN channel_messages m ON m.id = channel_messages_search.rowid "
                   "JOIN users u ON u.id = m.from_user" CHANNEL_QUOTE_JOIN
                   "WHERE channel_messages_search MATCH ? "
                   "AND channel_messages_search.rowid < ? AND m.channel_id = ? "
                   "ORDER BY channel_messages_search.rowid DESC LIMIT ?");
  // Scoped twice, by the channel marker inside MATCH and by m.channel_id in the WHERE clause;
  // paging and the limit + 1 row work as in channelHistory.
  s.bind(1, scopedQuery(channelMarker(channelId), query)).bind(2, upperBound(page)).bind(3, channelId);
  s.bind(4, static_cast<int64_t>(page.limit) + 1);
  MessagePage result = collectPage(s, page);
  for (auto& m : result.messages) m.channelId = channelId;
  return result;
}

}  // namespace murmelo
