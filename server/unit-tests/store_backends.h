// The storage backends the store contract suites run against, and the fixture they share. A new database
// adds its entry here and then has to pass the same scenarios as SQLite.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "store/sqlite_chat_stores.h"
#include "store/sqlite_store.h"

namespace murmelo::store_testing {

// Every store of one backend over one database; `chat` stays empty for a backend that holds accounts only.
struct OpenStores {
  std::unique_ptr<Store> accounts;
  ChatStores chat;
};

struct StoreBackend {
  std::string name;
  std::function<OpenStores(const std::filesystem::path& dir)> open;
};

inline void PrintTo(const StoreBackend& backend, std::ostream* out) { *out << backend.name; }

// Backends that hold all the stores over one database.
inline std::vector<StoreBackend> fullBackends() {
  return {{"SqliteFile", [](const std::filesystem::path& dir) {
             const std::string path = (dir / "t.db").string();
             return OpenStores{std::make_unique<SqliteStore>(path), openSqliteChatStores(path)};
           }}};
}

// All of the above, plus backends of the account store alone: an in-memory SQLite database belongs to the
// one connection that opened it, so the guild and message stores cannot share it.
inline std::vector<StoreBackend> accountBackends() {
  std::vector<StoreBackend> backends = fullBackends();
  backends.push_back({"SqliteMemory", [](const std::filesystem::path&) {
                        return OpenStores{std::make_unique<SqliteStore>(":memory:"), {}};
                      }});
  return backends;
}

inline std::string backendName(const testing::TestParamInfo<StoreBackend>& info) { return info.param.name; }

// A fresh database per test in its own directory, and the users the scenarios start from.
class StoreBackendTest : public testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override {
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test.test_suite_name()) + "-" + test.name();
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = std::filesystem::temp_directory_path() / ("murmelo-store-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    OpenStores opened = GetParam().open(dir_);
    store = std::move(opened.accounts);
    chat = std::move(opened.chat);
  }
  void TearDown() override {
    chat = {};
    store.reset();
    std::filesystem::remove_all(dir_);
  }

  int64_t user(const std::string& login, const std::string& code, bool admin = false) {
    NewUser u;
    u.login = login;
    u.nickname = "Ник " + login;
    u.friendCode = code;
    u.passwordHash = "hash";
    u.isAdmin = admin;
    u.createdAt = 100;
    int64_t id = 0;
    EXPECT_EQ(store->createUser(u, id), CreateUserResult::Created);
    return id;
  }

  std::unique_ptr<Store> store;
  ChatStores chat;

 private:
  std::filesystem::path dir_;
};

// The same, starting with three people for the guild and message scenarios.
class StoreWithPeopleTest : public StoreBackendTest {
 protected:
  void SetUp() override {
    StoreBackendTest::SetUp();
    anna = user("anna", "111111");
    boris = user("boris", "222222");
    clara = user("clara", "333333");
  }

  int64_t anna = 0;
  int64_t boris = 0;
  int64_t clara = 0;
};

}  // namespace murmelo::store_testing
