// A thin RAII layer over the SQLite C API: one connection, prepared statements with bound parameters only.
// Statements are compiled once per SQL text and reused: compiling costs more than running most of our queries.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace murmelo::sqlite {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Database;

class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  // Bytes that are not text (pictures).
  Statement& bindBlob(int index, std::string_view bytes);

  // True while a row is available.
  bool step();
  // Runs to completion; returns the number of changed rows.
  int run();

  int64_t integer(int column) const;
  std::string text(int column) const;
  std::string blob(int column) const;
  bool boolean(int column) const { return integer(column) != 0; }

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3_stmt** cacheSlot_ = nullptr;
};

class Database {
 public:
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql);
  void setBusyTimeout(int milliseconds);
  int64_t lastInsertId() const;
  int changes() const;
  sqlite3* handle() const { return db_; }
  [[noreturn]] void fail(const char* what) const;

 private:
  friend class Statement;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // One idle compiled statement per SQL text (null while in use); the slots' addresses stay put.
  // All SQL is fixed text in the code, so the cache stays small.
  using StatementCache = std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>>;

  // Hands out the idle statement for sql, or compiles one; slot is where to give it back.
  sqlite3_stmt* acquire(std::string_view sql, sqlite3_stmt**& slot);
  void release(sqlite3_stmt* stmt, sqlite3_stmt** slot) noexcept;

  sqlite3* db_ = nullptr;
  StatementCache cache_;
};

// Commits on commit(); rolls back when left without it (exceptions included).
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) {
      try {
        db_.exec("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void commit() {
    db_.exec("COMMIT");
    done_ = true;
  }

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace murmelo::sqlite
