// One realtime socket as the dispatcher and the registry see it. Implementations must accept calls from any
// thread and keep frames in call order (sends and closes queue behind each other).
#pragma once
#include <cstdint>
#include <string>

namespace murmelo::realtime {

class Connection {
 public:
  virtual ~Connection() = default;
  virtual const std::string& id() const = 0;
  virtual void send(std::string frame) = 0;
  // At most one frame per key inside the coalescing window; a frame offered meanwhile is held and sent
  // when the window ends (the latest wins).
  virtual void sendCoalesced(std::string key, std::string frame) = 0;
  // Sends the close frame after every frame queued before it; later sends are dropped.
  virtual void close(uint16_t code, std::string reason) = 0;
};

// Close codes the client distinguishes, and the transient ones the server uses.
namespace close_code {
constexpr uint16_t kNormal = 1000;
constexpr uint16_t kGoingAway = 1001;
constexpr uint16_t kUnsupportedData = 1003;
constexpr uint16_t kPolicy = 1008;
constexpr uint16_t kInternalError = 1011;
constexpr uint16_t kTryAgainLater = 1013;
constexpr uint16_t kReplaced = 4000;
constexpr uint16_t kTooSlow = 4008;  // the client read too slowly; it reconnects and reloads
constexpr uint16_t kProtocol = 4001;
constexpr uint16_t kBadServerKey = 4003;
constexpr uint16_t kSessionRefused = 4401;
constexpr uint16_t kNotAdmitted = 4403;
}  // namespace close_code

}  // namespace murmelo::realtime
