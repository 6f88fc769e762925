// The completion handler of a coroutine spawned on its own. Without one, asio drops the coroutine's
// exception and the work it did (accepting, writing, a deadline) silently stops.
#pragma once
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace murmelo {

class SpawnCompletion {
 public:
  using Report = std::function<void(std::string_view)>;

  // task names the coroutine in the log; onFailure then repairs what its end left behind (restart it,
  // close the socket, stop the server). report is the error log unless a test listens instead.
  explicit SpawnCompletion(std::string task, std::function<void()> onFailure = {}, Report report = {});

  void operator()(std::exception_ptr failure) const;

 private:
  std::string task_;
  std::function<void()> onFailure_;
  Report report_;
};

}  // namespace murmelo
