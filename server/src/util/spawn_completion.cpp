/*
 * Turns a spawned coroutine's exception into a report line and an optional recovery step. A null
 * exception_ptr means the coroutine ended normally, and then nothing happens.
 */
#include "util/spawn_completion.h"

#include <stdexcept>
#include <utility>

#include "util/log.h"

namespace murmelo {
namespace {

// Rethrowing is the only way to reach the stored exception. Anything not derived from
// std::exception gets a fixed text.
std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

SpawnCompletion::SpawnCompletion(std::string task, std::function<void()> onFailure, Report report)
    : task_(std::move(task)), onFailure_(std::move(onFailure)), report_(std::move(report)) {
  if (!report_) {
    // The task name is captured by copy, so the default reporter holds its own string.
    report_ = [task = task_](std::string_view message) {
      log::error("task_failed", {{"task", task}, {"detail", message}});
    };
  }
}

void SpawnCompletion::operator()(std::exception_ptr failure) const {
  if (!failure) return;
  report_(task_ + " failed: " + describe(failure));
  if (!onFailure_) return;
  // This runs inside the event loop: an exception escaping here would end the loop's thread.
  try {
    onFailure_();
  } catch (...) {
    report_(task_ + ": handling its failure failed too: " + describe(std::current_exception()));
  }
}

}  // namespace murmelo
