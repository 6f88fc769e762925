// A coroutine spawned on its own that fails: its failure is logged once with its name, and the handler's
// repair runs; a coroutine that ends well leaves no trace.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "util/spawn_completion.h"

using namespace murmelo;
namespace asio = boost::asio;

namespace {

// Counts repair calls and keeps log lines. The callbacks capture `this`, so the recorder must
// outlive `io.run()`.
struct Recorder {
  std::vector<std::string> log;
  int repairs = 0;

  SpawnCompletion completion(const std::string& task) {
    return SpawnCompletion(
        task, [this] { ++repairs; }, [this](std::string_view line) { log.emplace_back(line); });
  }
};

// A suspension first, as in real work: the failure then reaches the handler from inside the event loop.
asio::awaitable<void> suspendOnce() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

// Suspends first, then rethrows the given failure from inside the event loop.
asio::awaitable<void> failsWith(std::exception_ptr failure) {
  co_await suspendOnce();
  std::rethrow_exception(failure);
}

TEST(SpawnCompletion, AFailedCoroutineIsLoggedByNameAndRepaired) {
  struct Case {
    std::exception_ptr failure;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {std::make_exception_ptr(std::runtime_error("socket vanished")), "accept loop failed: socket vanished"},
      {std::make_exception_ptr(42), "accept loop failed: unknown exception"},
  };
  for (const Case& c : cases) {
    // A new event loop and recorder per case, so logs and counts do not mix.
    asio::io_context io;
    Recorder recorder;
    asio::co_spawn(io, failsWith(c.failure), recorder.completion("accept loop"));
    // The completion handler absorbs the failure; nothing reaches `io.run()`.
    EXPECT_NO_THROW(io.run());
    EXPECT_EQ(recorder.log, std::vector<std::string>{c.logged});
    EXPECT_EQ(recorder.repairs, 1);
  }
}

// Uses the same suspension as the failing coroutine, but completes normally.
TEST(SpawnCompletion, ACoroutineThatEndsWellIsNeitherLoggedNorRepaired) {
  asio::io_context io;
  Recorder recorder;
  asio::co_spawn(io, suspendOnce(), recorder.completion("heap trimming"));
  io.run();
  EXPECT_TRUE(recorder.log.empty());
  EXPECT_EQ(recorder.repairs, 0);
}

TEST(SpawnCompletion, AFailingRepairIsLoggedAndDoesNotEscapeIntoTheEventLoop) {
  asio::io_context io;
  std::vector<std::string> log;
  // The repair itself throws; the expected log holds two lines and `run()` must still not throw.
  SpawnCompletion completion(
      "realtime writer", [] { throw std::logic_error("already closed"); },
      [&log](std::string_view line) { log.emplace_back(line); });
  asio::co_spawn(io, failsWith(std::make_exception_ptr(std::runtime_error("write failed"))), completion);
  EXPECT_NO_THROW(io.run());
  EXPECT_EQ(log, (std::vector<std::string>{"realtime writer failed: write failed",
                                           "realtime writer: handling its failure failed too: already closed"}));
}

}  // namespace
