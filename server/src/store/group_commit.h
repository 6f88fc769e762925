// Many writers, one transaction and one sync. A writer hands in its work and waits; whoever finds nobody
// committing becomes the leader, runs every waiting piece of work inside one transaction (each in a
// savepoint of its own, so one failing piece fails alone), commits once, and wakes them all. While a
// leader syncs, the next writers gather for the following commit. Every piece is on disk before its
// writer returns: what is acknowledged after it survives a crash.
#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "store/sqlite_db.h"

namespace murmelo::sqlite {

class GroupCommit {
 public:
  // dbMutex guards the connection against the store's other users (reads) while a batch runs.
  GroupCommit(Database& db, std::mutex& dbMutex) : db_(db), dbMutex_(dbMutex) {}

  // Runs work inside a shared transaction and returns once that transaction is committed; rethrows what
  // the work threw, or the commit's failure.
  void run(const std::function<void(Database&)>& work);

 private:
  struct Piece {
    const std::function<void(Database&)>* work;
    std::exception_ptr error;
    bool done = false;
  };
  void commitBatch(const std::vector<Piece*>& batch);

  Database& db_;
  std::mutex& dbMutex_;
  std::mutex mutex_;
  std::condition_variable committed_;
  std::vector<Piece*> waiting_;
  bool leading_ = false;
};

}  // namespace murmelo::sqlite
