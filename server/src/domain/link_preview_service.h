// Video titles for link previews: one lookup per id at the configured endpoint, cached (found titles for
// hours, failures for minutes), concurrent asks for one id sharing one lookup, and a per-user rate limit.
// Without an endpoint every answer is "no title", and the page shows its own fallback.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/link_preview.h"
#include "store/user_rows.h"
#include "util/rate_limiter.h"

namespace murmelo {

// One outbound GET of a target on the configured endpoint. `done` is called exactly once, on any thread:
// with the body of a 200 reply, or nullopt for any failure (time limit, size cap, a redirect elsewhere).
class TitleSource {
 public:
  using Done = std::function<void(std::optional<std::string> body)>;
  virtual ~TitleSource() = default;
  virtual void fetch(std::string target, Done done) = 0;
};

class LinkPreviewService {
 public:
  using Done = std::function<void(std::optional<std::string> title)>;

  explicit LinkPreviewService(RateLimiter& limiter) : limiter_(limiter) {}

  // Set once before serving; without it lookups answer no title.
  void setSource(link_preview::Endpoint endpoint, TitleSource& source);

  // The request's checks: the id's form (400) and the caller's rate (429). Throws DomainError.
  void admit(const UserRow& caller, std::string_view videoId);
  // The title of an admitted id; `done` runs once, at once for a cached answer or later on the lookup's
  // thread.
  void lookup(const std::string& videoId, Done done);

 private:
  struct Entry {
    bool pending = true;
    std::optional<std::string> title;
    int64_t expiresAt = 0;
    std::vector<Done> waiters;
  };
  void finish(const std::string& videoId, std::optional<std::string> body);
  void makeRoomLocked();

  RateLimiter& limiter_;
  std::optional<link_preview::Endpoint> endpoint_;
  TitleSource* source_ = nullptr;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> insertionOrder_;
  std::size_t inFlight_ = 0;
};

}  // namespace murmelo
