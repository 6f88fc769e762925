// Reply bytes held for each client address while they are written. A client that asks for large replies
// (history pages with pictures) and does not read them cannot make the server hold more than the budget
// for its address; past it, large replies are refused with 503 until earlier ones have gone out.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace murmelo::net {

class ReplyBudget {
 public:
  ReplyBudget(std::size_t perAddress, std::size_t alwaysAllowed) : perAddress_(perAddress), small_(alwaysAllowed) {}

  // Counts `bytes` for the address until release(); false (nothing counted) when the budget is spent. A
  // small reply always passes, and so does the first one of an address whatever its size.
  [[nodiscard]] bool reserve(const std::string& address, std::size_t bytes);
  void release(const std::string& address, std::size_t bytes);
  // The address already has its whole budget in replies it has not read: new requests are refused before
  // their replies are even built.
  [[nodiscard]] bool spent(const std::string& address);

 private:
  const std::size_t perAddress_;
  const std::size_t small_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> held_;
};

// Holds one reservation for as long as the reply is being written.
class HeldReply {
 public:
  HeldReply(ReplyBudget& budget, std::string address, std::size_t bytes)
      : budget_(budget), address_(std::move(address)), bytes_(bytes), held_(budget.reserve(address_, bytes)) {}
  ~HeldReply() {
    if (held_) budget_.release(address_, bytes_);
  }
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  [[nodiscard]] bool held() const { return held_; }

 private:
  ReplyBudget& budget_;
  std::string address_;
  std::size_t bytes_;
  bool held_;
};

}  // namespace murmelo::net
