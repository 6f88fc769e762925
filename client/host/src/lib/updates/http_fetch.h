#pragma once
// One HTTP GET for the updater, run to its end on the calling thread (a pool
// thread: it has no event loop of its own, so one runs here for the request).
// Redirects are followed only to addresses the update policy allows.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace murmelo {

struct HttpFetchOptions {
  QByteArray accept;
  qint64 maxBytes = 0;        // a longer body fails the request
  int idleTimeoutMs = 30000;  // no byte for this long fails the request
  // Called for every received chunk, with the length the server announced
  // (nullopt when it sent none).
  std::function<void(std::optional<qint64> contentLength, qint64 chunkLength)> onChunk;
};

struct HttpFetchResult {
  bool ok = false;
  QByteArray body;
  QString error;
};

HttpFetchResult httpFetch(const QUrl& url, const HttpFetchOptions& options);

}  // namespace murmelo
