/*
 * Wraps one SQLite connection and a cache of compiled statements that Statement objects borrow and
 * give back. A Statement takes the idle compiled copy for its SQL text from acquire, or a newly
 * prepared one. It binds parameters and steps through rows. When it is destroyed, release resets
 * it, clears its bindings and returns it to the cache slot. Every sqlite3_exec and sqlite3_step
 * call is timed into the store histogram, and every failure throws sqlite::Error carrying SQLite's
 * message.
 */
#include "store/sqlite_db.h"

#include <chrono>
#include <utility>

#include "util/server_metrics.h"

namespace murmelo::sqlite {
namespace {

// Time spent inside SQLite, for the store histogram of /metrics. A commit's sync counts here too.
class StoreTimer {
 public:
  // Measures from construction to scope exit, so the time is recorded even when the timed call
  // throws.
  StoreTimer() : start_(std::chrono::steady_clock::now()) {}
  ~StoreTimer() {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
    metrics::serverMetrics().storeSeconds.observe(spent.count());
  }
  StoreTimer(const StoreTimer&) = delete;
  StoreTimer& operator=(const StoreTimer&) = delete;

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

Database::Database(const std::string& path) {
  // FULLMUTEX puts the connection in serialized mode, so SQLite itself guards it against use from
  // several threads.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even when it fails; the message is read from that
    // handle, which must still be closed. A null handle means the allocation itself failed.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error("cannot open database: " + message);
  }
  // Waits up to 5 seconds for a lock held by another connection before a call fails with a busy
  // error.
  sqlite3_busy_timeout(db_, 5000);
}

Database::~Database() {
  // Cached statements are finalized before the connection is closed; sqlite3_close_v2 defers
  // closing while any remain.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void Database::exec(const char* sql) {
  char* message = nullptr;
  const StoreTimer timer;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw Error("sqlite: " + text);
  }
}

void Database::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }

void Database::fail(const char* what) const { throw Error(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_)); }

sqlite3_stmt* Database::acquire(std::string_view sql, sqlite3_stmt**& slot) {
  auto it = cache_.find(sql);
  // A present but null slot means another Statement holds the compiled copy right now, so a second
  // copy is prepared below.
  if (it != cache_.end() && it->second) {
    slot = &it->second;
    return std::exchange(it->second, nullptr);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail("prepare");
  }
  // Only a new SQL text adds an entry; unordered_map keeps element addresses stable across
  // rehashing, so slot pointers held by live Statements stay valid.
  if (it == cache_.end()) it = cache_.emplace(std::string(sql), nullptr).first;
  slot = &it->second;
  return stmt;
}

void Database::release(sqlite3_stmt* stmt, sqlite3_stmt** slot) noexcept {
  if (!stmt) return;  // SQL without a statement in it
  // A reset statement holds no read lock; its error (if any) was already reported by step().
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (*slot) {
    sqlite3_finalize(stmt);  // the same SQL was in use twice at once; one idle copy is enough
  } else {
    *slot = stmt;
  }
}

Statement::Statement(Database& db, std::string_view sql) : db_(db) { stmt_ = db.acquire(sql, cacheSlot_); }

Statement::~Statement() { db_.release(stmt_, cacheSlot_); }

Statement& Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.fail("bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    db_.fail("bind");
  }
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) db_.fail("bind");
  return *this;
}

// Only sqlite3_step is timed. fail is noreturn, so control never reaches the end without a value.
bool Statement::step() {
  const int rc = [this] {
    const StoreTimer timer;
    return sqlite3_step(stmt_);
  }();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.fail("step");
}

// Any returned rows are discarded; changes() counts the rows changed by the latest completed
// INSERT, UPDATE or DELETE on this connection.
int Statement::run() {
  while (step()) {
  }
  return db_.changes();
}

// A NULL column reads as 0.
int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // A NULL column gives an empty string. The length comes from sqlite3_column_bytes, called after
  // the text conversion, so embedded zero bytes are kept.
  return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::string Statement::blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

}  // namespace murmelo::sqlite
