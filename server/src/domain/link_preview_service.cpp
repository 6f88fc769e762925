#include "domain/link_preview_service.h"

#include <utility>

#include "domain/clock.h"
#include "domain/domain_error.h"

namespace murmelo {
namespace {

constexpr int64_t kTitleSeconds = 6 * 3600;
// Failures may be passing (a slow endpoint), so they are retried sooner.
constexpr int64_t kFailureSeconds = 10 * 60;
constexpr std::size_t kMaxEntries = 10000;
// Beyond this many lookups at once, new ids get no title instead of a queue of outbound requests.
constexpr std::size_t kMaxInFlight = 16;
// A page asks once per video card it shows; this leaves room for long scrolls, not for harvesting.
constexpr RateRule kLookupsPerUser{120, 60};

}  // namespace

void LinkPreviewService::setSource(link_preview::Endpoint endpoint, TitleSource& source) {
  endpoint_ = std::move(endpoint);
  source_ = &source;
}

void LinkPreviewService::admit(const UserRow& caller, std::string_view videoId) {
  if (!link_preview::validVideoId(videoId)) throw DomainError(ErrorKind::Invalid, "Некорректный идентификатор видео");
  const int64_t now = nowSeconds();
  const std::string key = "link-preview:" + std::to_string(caller.id);
  if (!limiter_.allow(key, kLookupsPerUser, now)) {
    throw DomainError(ErrorKind::RateLimited, "Слишком много запросов. Подожди немного.",
                      limiter_.retryAfter(key, kLookupsPerUser, now));
  }
}

void LinkPreviewService::lookup(const std::string& videoId, Done done) {
  if (!source_) {
    done(std::nullopt);
    return;
  }
  {
    std::unique_lock lock(mutex_);
    const auto found = entries_.find(videoId);
    if (found != entries_.end() && found->second.pending) {
      found->second.waiters.push_back(std::move(done));
      return;
    }
    if (found != entries_.end() && found->second.expiresAt > nowSeconds()) {
      std::optional<std::string> title = found->second.title;
      lock.unlock();
      done(std::move(title));
      return;
    }
    if (inFlight_ >= kMaxInFlight) {
      lock.unlock();
      done(std::nullopt);
      return;
    }
    if (found == entries_.end()) {
      makeRoomLocked();
      insertionOrder_.push_back(videoId);
    }
    Entry& entry = entries_[videoId];
    entry = Entry{};
    entry.waiters.push_back(std::move(done));
    ++inFlight_;
  }
  source_->fetch(link_preview::targetFor(*endpoint_, videoId),
                 [this, videoId](std::optional<std::string> body) { finish(videoId, std::move(body)); });
}

void LinkPreviewService::finish(const std::string& videoId, std::optional<std::string> body) {
  const std::optional<std::string> title = body ? link_preview::titleFromReply(*body) : std::nullopt;
  std::vector<Done> waiters;
  {
    std::lock_guard lock(mutex_);
    --inFlight_;
    Entry& entry = entries_[videoId];
    entry.pending = false;
    entry.title = title;
    entry.expiresAt = nowSeconds() + (title ? kTitleSeconds : kFailureSeconds);
    waiters.swap(entry.waiters);
  }
  for (Done& waiter : waiters) waiter(title);
}

// Drops the oldest finished entries; a pending one keeps its place (its waiters are answered from it).
void LinkPreviewService::makeRoomLocked() {
  for (std::size_t turns = insertionOrder_.size(); entries_.size() >= kMaxEntries && turns > 0; --turns) {
    std::string oldest = std::move(insertionOrder_.front());
    insertionOrder_.pop_front();
    const auto it = entries_.find(oldest);
    if (it != entries_.end() && it->second.pending) {
      insertionOrder_.push_back(std::move(oldest));
    } else {
      entries_.erase(oldest);
    }
  }
}

}  // namespace murmelo
