// Addresses each login has signed in from with its password. When a login's failures from everywhere
// pass their limit (somebody guessing, or somebody locking its owner out), its owner's own devices still
// get their password checked; strangers wait for the window to end.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace murmelo {

class KnownAddresses {
 public:
  void remember(const std::string& login, const std::string& address);
  [[nodiscard]] bool knows(const std::string& login, const std::string& address);

 private:
  // The latest few per login: a roaming owner keeps the recent ones.
  static constexpr std::size_t kPerLogin = 8;
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<std::string>> addresses_;
};

}  // namespace murmelo
