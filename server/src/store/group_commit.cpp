/*
 * run puts a Piece on the caller's stack into waiting_ and loops. It waits while another thread
 * leads, or it becomes the leader, takes the whole waiting list and commits it with mutex_
 * released.
 */
#include "store/group_commit.h"

namespace murmelo::sqlite {

void GroupCommit::run(const std::function<void(Database&)>& work) {
  // waiting_ and batch hold this piece's address. The address stays valid because run does not
  // return until done is set.
  Piece piece{&work, nullptr, false};
  std::unique_lock lock(mutex_);
  waiting_.push_back(&piece);
  while (!piece.done) {
    if (leading_) {
      committed_.wait(lock);
      continue;
    }
    leading_ = true;
    std::vector<Piece*> batch;
    // Swapping leaves waiting_ empty, so writers arriving during this commit gather for the next
    // one.
    batch.swap(waiting_);
    lock.unlock();
    commitBatch(batch);
    lock.lock();
    leading_ = false;
    // done is set under mutex_ only after commitBatch has returned, so no waiter leaves before its
    // piece's error, if any, is recorded.
    for (Piece* p : batch) p->done = true;
    committed_.notify_all();
  }
  if (piece.error) std::rethrow_exception(piece.error);
}

void GroupCommit::commitBatch(const std::vector<Piece*>& batch) {
  std::lock_guard db(dbMutex_);
  try {
    Transaction tx(db_);
    for (Piece* p : batch) {
      db_.exec("SAVEPOINT piece");
      try {
        (*p->work)(db_);
        db_.exec("RELEASE piece");
      } catch (...) {
        p->error = std::current_exception();
        db_.exec("ROLLBACK TO piece");
        db_.exec("RELEASE piece");
      }
    }
    tx.commit();
  } catch (...) {
    // Nothing of the batch reached the disk: every writer hears so.
    for (Piece* p : batch) {
      if (!p->error) p->error = std::current_exception();
    }
  }
}

}  // namespace murmelo::sqlite
