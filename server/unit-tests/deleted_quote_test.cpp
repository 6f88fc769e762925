// A reply whose quoted message is gone reads as a deleted quote: no text, no author, in every page kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/sqlite_chat_stores.h"
#include "store/sqlite_store.h"

using namespace murmelo;

TEST(DeletedQuote, AReplyToARemovedRowShowsTheQuoteAsDeletedInHistoryAndSearch) {
  const auto dir = std::filesystem::temp_directory_path() / ("murmelo-deleted-quote-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "t.db").string();
  {
    SqliteStore accounts(path);
    ChatStores chat = openSqliteChatStores(path);
    int64_t anna = 0;
    int64_t boris = 0;
    ASSERT_EQ(
        accounts.createUser(NewUser{.login = "anna", .nickname = "Аня", .friendCode = "111111", .createdAt = 1}, anna),
        CreateUserResult::Created);
    ASSERT_EQ(accounts.createUser(NewUser{.login = "boris", .nickname = "Боря", .friendCode = "222222", .createdAt = 1},
                                  boris),
              CreateUserResult::Created);
    const StoredMessage asked =
        chat.messages->addDirectMessage(boris, NewMessage{.fromUserId = anna, .authorName = "Аня", .text = "удалю"});
    NewMessage answer{.fromUserId = boris, .authorName = "Боря", .text = "ответ на удалённое"};
    answer.replyTo = chat.messages->directQuote(boris, anna, asked.id);
    ASSERT_TRUE(answer.replyTo.has_value());
    chat.messages->addDirectMessage(anna, answer);

    // No route deletes a single message yet; the row goes the way a deletion would take it.
    sqlite::Database db(path);
    sqlite::Statement(db, "DELETE FROM direct_messages WHERE id = ?").bind(1, asked.id).run();

    const PageRequest whole{.beforeId = 0, .limit = 50, .maxImageBytes = 0};
    for (const MessagePage& page : {chat.messages->directHistory(anna, boris, whole),
                                    chat.messages->searchDirect(anna, boris, "удалённое", whole)}) {
      ASSERT_EQ(page.messages.size(), 1u);
      const auto& quote = page.messages[0].replyTo;
      ASSERT_TRUE(quote.has_value());
      EXPECT_EQ(quote->id, asked.id);
      EXPECT_TRUE(quote->deleted);
      EXPECT_EQ(quote->text, "");
      EXPECT_EQ(quote->authorName, "");
    }
  }
  std::filesystem::remove_all(dir);
}
