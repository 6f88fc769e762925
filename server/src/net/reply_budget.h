// Reply bytes held for each client address, and for each signed-in user, while they are written. A client
// that asks for large replies (history pages with pictures) and does not read them cannot make the server
// hold more than the budget for its address, nor one account more than its own from many addresses; past
// either, large replies are refused with 503 until earlier ones have gone out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace murmelo::net {

class ReplyBudget {
 public:
  // `perClient` is the budget of each address and of each user.
  ReplyBudget(std::size_t perClient, std::size_t alwaysAllowed) : perClient_(perClient), small_(alwaysAllowed) {}

  // Counts `bytes` for the address and the user (0: nobody signed in) until release(); false (nothing
  // counted) when either budget is spent. A small reply always passes, and so does the first one of an
  // address or user whatever its size.
  [[nodiscard]] bool reserve(const std::string& address, int64_t userId, std::size_t bytes);
  void release(const std::string& address, int64_t userId, std::size_t bytes);
  // The address already has its whole budget in replies it has not read: new requests are refused before
  // their replies are even built. A user's budget is checked once the reply shows who asked.
  [[nodiscard]] bool spent(const std::string& address);

 private:
  template <typename Key>
  [[nodiscard]] bool fits(const std::unordered_map<Key, std::size_t>& held, const Key& key, std::size_t bytes) const;
  template <typename Key>
  static void giveBack(std::unordered_map<Key, std::size_t>& held, const Key& key, std::size_t bytes);

  const std::size_t perClient_;
  const std::size_t small_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> byAddress_;
  std::unordered_map<int64_t, std::size_t> byUser_;
};

// Holds one reservation for as long as the reply is being written.
class HeldReply {
 public:
  HeldReply(ReplyBudget& budget, std::string address, int64_t userId, std::size_t bytes)
      : budget_(budget),
        address_(std::move(address)),
        userId_(userId),
        bytes_(bytes),
        held_(budget.reserve(address_, userId_, bytes)) {}
  ~HeldReply() {
    if (held_) budget_.release(address_, userId_, bytes_);
  }
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  [[nodiscard]] bool held() const { return held_; }

 private:
  ReplyBudget& budget_;
  std::string address_;
  int64_t userId_;
  std::size_t bytes_;
  bool held_;
};

}  // namespace murmelo::net
