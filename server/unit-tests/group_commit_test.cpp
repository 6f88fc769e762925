#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/group_commit.h"
#include "store/sqlite_db.h"

using namespace murmelo::sqlite;

namespace {

int64_t countRows(Database& db) {
  Statement s(db, "SELECT COUNT(*) FROM numbers");
  s.step();
  return s.integer(0);
}

}  // namespace

// Writers from many threads share commits; each returns with its own row on disk, and a piece that fails
// (a duplicate) fails alone without taking the others of its batch with it.
TEST(GroupCommit, EveryWriterReturnsCommittedAndAFailureStaysItsOwn) {
  const auto path = std::filesystem::temp_directory_path() / ("murmelo-group-commit-" + std::to_string(::getpid()));
  std::filesystem::remove(path);
  {
    Database db(path.string());
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("CREATE TABLE numbers (n INTEGER PRIMARY KEY)");
    std::mutex dbMutex;
    GroupCommit commits(db, dbMutex);
    constexpr int kThreads = 8;
    constexpr int kWrites = 50;
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < kWrites; ++i) {
          const int64_t n = t * 1000 + i;
          commits.run([n](Database& d) { Statement(d, "INSERT INTO numbers (n) VALUES (?)").bind(1, n).run(); });
          // Checked on another connection: returned means committed.
          Database reader(path.string());
          Statement s(reader, "SELECT 1 FROM numbers WHERE n = ?");
          EXPECT_TRUE(s.bind(1, n).step()) << n;
          if (i % 10 == 0) {
            try {
              commits.run([n](Database& d) { Statement(d, "INSERT INTO numbers (n) VALUES (?)").bind(1, n).run(); });
            } catch (const Error&) {
              ++refused;
            }
          }
        }
      });
    }
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(refused.load(), kThreads * kWrites / 10);
    EXPECT_EQ(countRows(db), kThreads * kWrites);
  }
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
}
