// The promises of the MessageStore interface, run against every backend (store_backends.h).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "store_backends.h"
#include "util/upload_names.h"

using namespace murmelo;
using namespace murmelo::store_testing;

namespace {

// Fixture run once per backend; `anna`, `boris`, `clara`, `store` and `chat` come from
// `StoreWithPeopleTest`. Messages built through `from()` get strictly rising timestamps, and the
// ordering tests below rely on that.
class MessageStoreContract : public StoreWithPeopleTest {
 protected:
  MessageStore& messages() { return *chat.messages; }

  // The author name is looked up at build time, so a later profile change does not alter it.
  // `createdAtMs` pre-increments the fixture clock: the first message of a test gets 1001, the
  // next 1002.
  NewMessage from(int64_t userId, const std::string& text, const std::string& image = "") {
    return NewMessage{.fromUserId = userId,
                      .authorName = store->userById(userId)->nickname,
                      .text = text,
                      .image = image,
                      .createdAtMs = ++clockMs_};
  }

  // The recipient goes to the store separately, while the sender travels inside the `NewMessage`.
  StoredMessage direct(int64_t fromId, int64_t toId, const std::string& text, const std::string& image = "") {
    return messages().addDirectMessage(toId, from(fromId, text, image));
  }

  // Keeps the page's own order; the tests expect oldest first within a page, e.g. {"4", "5"}.
  static std::vector<std::string> texts(const MessagePage& page) {
    std::vector<std::string> out;
    for (const StoredMessage& m : page.messages) out.push_back(m.text);
    return out;
  }

  // A guild of Anna's with two text channels; returns their ids.
  std::pair<int64_t, int64_t> twoChannels() {
    NewGuild g{.name = "Гильдия", .ownerId = anna, .now = 10, .defaultChannels = {{"один", "text"}, {"два", "text"}}};
    int64_t guildId = 0;
    // `EXPECT` rather than `ASSERT`, because gtest's fatal assertions can only be used in
    // functions returning void.
    EXPECT_EQ(chat.guilds->createGuild(g, 5, guildId), CreateGuildOutcome::Created);
    // `at()` throws if fewer than two channels come back, so the test fails rather than reading
    // out of range.
    const auto channels = chat.guilds->overviewFor(anna).channels;
    return {channels.at(0).id, channels.at(1).id};
  }

 private:
  // gtest builds a new fixture for each test, so every test's clock starts again at 1000.
  int64_t clockMs_ = 1000;
};

// A limit of 50 exceeds the message count of every test here, so one page holds the whole history.
const PageRequest kWholePage{.beforeId = 0, .limit = 50, .maxImageBytes = 0};

TEST_P(MessageStoreContract, ADirectMessageOpensTheConversationForBothSides) {
  EXPECT_FALSE(messages().hasConversation(anna, boris));
  const StoredMessage sent = direct(anna, boris, "привет");
  EXPECT_GT(sent.id, 0);
  EXPECT_EQ(sent.fromUserId, anna);
  // A channel id of 0 marks a direct message.
  EXPECT_EQ(sent.channelId, 0);
  // The arguments are reversed on purpose: a conversation belongs to the pair, whichever side
  // sent.
  EXPECT_TRUE(messages().hasConversation(boris, anna));
  EXPECT_FALSE(messages().hasConversation(anna, clara));

  // The name is the one it was sent under; the avatar is the author's current one.
  store->updateProfile(anna, ProfileFields{"Анна", "data:image/png;base64,AAAA", "", "", ""});
  // Read from Boris's side, with the pair given in the opposite order to the send.
  const MessagePage page = messages().directHistory(boris, anna, kWholePage);
  ASSERT_EQ(page.messages.size(), 1u);
  const StoredMessage& seen = page.messages[0];
  EXPECT_EQ(seen.id, sent.id);
  // The nickname the fixture gave Anna before she was renamed "Анна" at the profile update above;
  // the message keeps it.
  EXPECT_EQ(seen.authorName, "Ник anna");
  EXPECT_EQ(seen.avatar, "data:image/png;base64,AAAA");
  EXPECT_EQ(seen.text, "привет");
  EXPECT_EQ(seen.createdAtMs, sent.createdAtMs);
  EXPECT_FALSE(page.hasMore);
  // A pair with no conversation yields an empty page, not an error.
  EXPECT_TRUE(messages().directHistory(anna, clara, kWholePage).messages.empty());
}

TEST_P(MessageStoreContract, ConversationPartnersComeMostRecentFirst) {
  direct(anna, boris, "1");
  // An incoming message counts as much as an outgoing one in ordering Anna's partners.
  direct(clara, anna, "2");
  const auto ids = [&] {
    std::vector<int64_t> out;
    for (const ConversationPartnerRow& p : messages().conversationPartners(anna)) out.push_back(p.id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<int64_t>{clara, boris}));
  // Boris's new message moves him ahead of Clara, although his conversation began first.
  direct(boris, anna, "3");
  EXPECT_EQ(ids(), (std::vector<int64_t>{boris, clara}));
  const ConversationPartnerRow first = messages().conversationPartners(anna).at(0);
  EXPECT_EQ(first.nickname, "Ник boris");
  EXPECT_FALSE(first.isBot);
  // Clara has only talked with Anna.
  EXPECT_EQ(messages().conversationPartners(clara).size(), 1u);
}

TEST_P(MessageStoreContract, HistoryPagesGoBackwardsAndEndEarlyOnPictureBytes) {
  for (const char* text : {"1", "2", "3", "4", "5"}) direct(anna, boris, text);
  // Of five messages, the newest two come back. `hasMore` is true because three older ones remain.
  const MessagePage newest = messages().directHistory(anna, boris, PageRequest{.limit = 2});
  EXPECT_EQ(texts(newest), (std::vector<std::string>{"4", "5"}));
  EXPECT_TRUE(newest.hasMore);
  // `beforeId` is the oldest id on the previous page, so the next page starts just below it with
  // no overlap.
  const MessagePage middle =
      messages().directHistory(anna, boris, PageRequest{.beforeId = newest.messages[0].id, .limit = 2});
  EXPECT_EQ(texts(middle), (std::vector<std::string>{"2", "3"}));
  const MessagePage oldest =
      messages().directHistory(anna, boris, PageRequest{.beforeId = middle.messages[0].id, .limit = 2});
  EXPECT_EQ(texts(oldest), (std::vector<std::string>{"1"}));
  EXPECT_FALSE(oldest.hasMore);

  // Two 100-byte pictures against a 150-byte budget. The newest, "b", uses 100; adding "a" would
  // make 200 > 150, so the page stops at "b" and reports more.
  const std::string picture(100, 'p');
  direct(boris, clara, "a", picture);
  direct(boris, clara, "b", picture);
  const MessagePage budget = messages().directHistory(clara, boris, PageRequest{.limit = 50, .maxImageBytes = 150});
  EXPECT_EQ(texts(budget), (std::vector<std::string>{"b"}));
  EXPECT_EQ(budget.messages[0].image, picture);
  EXPECT_TRUE(budget.hasMore);
  // A picture larger than the budget still comes: a page is never empty while messages remain.
  const MessagePage tiny = messages().directHistory(clara, boris, PageRequest{.limit = 50, .maxImageBytes = 10});
  // A budget of 10 is below the single picture's 100 bytes, yet "b" is still returned.
  EXPECT_EQ(texts(tiny), (std::vector<std::string>{"b"}));
}

TEST_P(MessageStoreContract, SearchFindsSubstringsOfAnyCaseInItsOwnConversationOnly) {
  direct(anna, boris, "Встречаемся в Москве");
  direct(boris, anna, "он сказал \"да\" OR нет");
  direct(anna, clara, "москва тоже");
  // Case folding covers Cyrillic: "МОСК" matches "Москве".
  EXPECT_EQ(texts(messages().searchDirect(boris, anna, "МОСК", kWholePage)),
            (std::vector<std::string>{"Встречаемся в Москве"}));
  // A match in the middle of a word counts.
  EXPECT_EQ(texts(messages().searchDirect(anna, boris, "речаем", kWholePage)),
            (std::vector<std::string>{"Встречаемся в Москве"}));
  // The query is plain text, never the search engine's language.
  EXPECT_EQ(texts(messages().searchDirect(anna, boris, "\"да\" OR", kWholePage)),
            (std::vector<std::string>{"он сказал \"да\" OR нет"}));
  // "тоже" exists only in Anna's conversation with Clara, so it is not found between Anna and
  // Boris.
  EXPECT_TRUE(messages().searchDirect(anna, boris, "тоже", kWholePage).messages.empty());

  // None of the earlier messages contains "повтор", so the search hits only these three.
  for (int n = 0; n < 3; ++n) direct(anna, boris, "повтор " + std::to_string(n));
  const MessagePage first = messages().searchDirect(anna, boris, "повтор", PageRequest{.limit = 2});
  // Search pages like history: the newest two hits, oldest first.
  EXPECT_EQ(texts(first), (std::vector<std::string>{"повтор 1", "повтор 2"}));
  EXPECT_TRUE(first.hasMore);
  const MessagePage rest =
      messages().searchDirect(anna, boris, "повтор", PageRequest{.beforeId = first.messages[0].id, .limit = 2});
  EXPECT_EQ(texts(rest), (std::vector<std::string>{"повтор 0"}));
  EXPECT_FALSE(rest.hasMore);
}

TEST_P(MessageStoreContract, ChannelMessagesStayInTheirChannelAndEndWithIt) {
  const auto [one, two] = twoChannels();
  // The result is optional; it is empty when the channel is gone (see the send after deletion
  // below).
  const auto sent = messages().addChannelMessage(one, from(boris, "в первом канале"));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->channelId, one);
  // Result ignored; this message exists only to show the two channels stay apart.
  messages().addChannelMessage(two, from(anna, "во втором канале"));

  const MessagePage page = messages().channelHistory(one, kWholePage);
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(page.messages[0].id, sent->id);
  EXPECT_EQ(page.messages[0].channelId, one);
  EXPECT_EQ(page.messages[0].authorName, "Ник boris");
  // Channel search ignores case too: "КАНАЛ" finds "канал".
  EXPECT_EQ(texts(messages().searchChannel(two, "КАНАЛ", kWholePage)), (std::vector<std::string>{"во втором канале"}));
  EXPECT_EQ(messages().searchChannel(two, "канал", kWholePage).messages.at(0).channelId, two);
  EXPECT_TRUE(messages().searchChannel(one, "втором", kWholePage).messages.empty());
  // Both users posted in the guild, yet no direct conversation between them appears.
  EXPECT_TRUE(messages().directHistory(anna, boris, kWholePage).messages.empty());

  ASSERT_TRUE(chat.guilds->deleteChannel(one));
  // After the channel is deleted, a send fails and its history and search return nothing.
  EXPECT_FALSE(messages().addChannelMessage(one, from(boris, "поздно")).has_value());
  EXPECT_TRUE(messages().channelHistory(one, kWholePage).messages.empty());
  EXPECT_TRUE(messages().searchChannel(one, "первом", kWholePage).messages.empty());
}

// A picture is written with its message, and an avatar's with the profile; each is readable by its name
// until its record goes or stops referring to it.
TEST_P(MessageStoreContract, APictureLivesExactlyAsLongAsTheRecordThatRefersToIt) {
  // Each call builds an upload from a name given by `upload_names::newName` and the given bytes.
  const auto picture = [](std::string bytes) { return UploadFile{upload_names::newName("jpeg"), std::move(bytes)}; };
  // Returns "(none)" when the lookup finds nothing, so absence compares as a plain string.
  const auto stored = [&](const UploadFile& file) {
    const auto found = chat.uploads->uploadByName(file.name);
    return found ? found->bytes : std::string("(none)");
  };
  const auto [one, two] = twoChannels();
  // The text is empty, so the message is a picture only. `image` carries the upload's address and
  // `picture` carries the bytes.
  NewMessage inChannel = from(anna, "");
  inChannel.picture = picture("в канале");
  inChannel.image = upload_names::address(inChannel.picture->name);
  ASSERT_TRUE(messages().addChannelMessage(one, inChannel).has_value());
  NewMessage direct = from(anna, "");
  direct.picture = picture("в личке");
  direct.image = upload_names::address(direct.picture->name);
  messages().addDirectMessage(boris, direct);
  EXPECT_EQ(stored(*inChannel.picture), "в канале");
  EXPECT_EQ(stored(*direct.picture), "в личке");
  // History returns the address string, not the picture bytes.
  EXPECT_EQ(messages().channelHistory(one, kWholePage).messages.at(0).image, inChannel.image);

  // Deleting the channel removes its picture while the direct message's picture stays.
  ASSERT_TRUE(chat.guilds->deleteChannel(one));
  EXPECT_EQ(stored(*inChannel.picture), "(none)");
  EXPECT_EQ(stored(*direct.picture), "в личке");
  // A send that lost the race with the deletion leaves no picture behind.
  NewMessage late = from(anna, "");
  late.picture = picture("поздно");
  late.image = upload_names::address(late.picture->name);
  EXPECT_FALSE(messages().addChannelMessage(one, late).has_value());
  EXPECT_EQ(stored(*late.picture), "(none)");

  const UploadFile first = picture("первый");
  // The sixth field of `ProfileFields` carries the avatar upload; the earlier five-field update
  // passed none.
  store->updateProfile(anna, ProfileFields{"Анна", upload_names::address(first.name), "", "", "", first});
  EXPECT_EQ(stored(first), "первый");
  const UploadFile second = picture("второй");
  store->updateProfile(anna, ProfileFields{"Анна", upload_names::address(second.name), "", "", "", second});
  // Replacing the avatar removes the first upload.
  EXPECT_EQ(stored(first), "(none)");
  EXPECT_EQ(stored(second), "второй");
  // Clearing the avatar, with an empty address and no upload, removes the second as well.
  store->updateProfile(anna, ProfileFields{"Анна", "", "", "", "", std::nullopt});
  EXPECT_EQ(stored(second), "(none)");
}

TEST_P(MessageStoreContract, AQuoteIsFoundOnlyInItsOwnConversationAndComesBackWithTheReply) {
  const auto [one, two] = twoChannels();
  const StoredMessage asked = direct(anna, boris, "кино?");
  const StoredMessage elsewhere = direct(anna, clara, "секрет");
  const auto inOne = messages().addChannelMessage(one, from(anna, "в первом"));
  ASSERT_TRUE(inOne.has_value());

  // The conversation is named from Boris's side, in the reverse order to the send.
  const auto quote = messages().directQuote(boris, anna, asked.id);
  ASSERT_TRUE(quote.has_value());
  EXPECT_EQ(quote->authorName, "Ник anna");
  EXPECT_EQ(quote->text, "кино?");
  EXPECT_FALSE(quote->deleted);
  // Each lookup names the conversation or channel the id must belong to; the id spaces are apart too.
  EXPECT_FALSE(messages().directQuote(boris, anna, elsewhere.id).has_value());
  EXPECT_FALSE(messages().directQuote(boris, anna, inOne->id + 1000).has_value());
  EXPECT_TRUE(messages().channelQuote(one, inOne->id).has_value());
  // The same id looked up under the other channel is not found.
  EXPECT_FALSE(messages().channelQuote(two, inOne->id).has_value());

  NewMessage answer = from(boris, "да");
  answer.replyTo = quote;
  // The stored reply echoes the quote it was given.
  EXPECT_EQ(messages().addDirectMessage(anna, answer).replyTo->id, asked.id);
  NewMessage inChannel = from(boris, "ответ в канале");
  inChannel.replyTo = messages().channelQuote(one, inOne->id);
  ASSERT_TRUE(messages().addChannelMessage(one, inChannel).has_value());

  const MessagePage page = messages().directHistory(anna, boris, kWholePage);
  ASSERT_EQ(page.messages.size(), 2u);
  // `messages[0]` is the older "кино?", which quotes nothing; `messages[1]` is the reply.
  EXPECT_FALSE(page.messages[0].replyTo.has_value());
  ASSERT_TRUE(page.messages[1].replyTo.has_value());
  EXPECT_EQ(page.messages[1].replyTo->text, "кино?");
  const auto channelPage = messages().channelHistory(one, kWholePage);
  // `back()` is the newest message in the channel, the reply.
  ASSERT_TRUE(channelPage.messages.back().replyTo.has_value());
  EXPECT_EQ(channelPage.messages.back().replyTo->authorName, "Ник anna");
  // Search results carry their quote too.
  EXPECT_EQ(messages().searchChannel(one, "ответ", kWholePage).messages.at(0).replyTo->text, "в первом");
}

// Runs every test above once for each backend in `fullBackends()`, named by `backendName`.
INSTANTIATE_TEST_SUITE_P(AllStores, MessageStoreContract, testing::ValuesIn(fullBackends()), backendName);

}  // namespace
