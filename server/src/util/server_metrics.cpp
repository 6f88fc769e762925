/*
 * Builds the Prometheus text served at /metrics from the process-wide counters and from gauges
 * read at scrape time. RequestTable keeps one heap-held row per route template, each with five
 * atomic status-class counters and a latency histogram. Request handling calls record with a row
 * index, and exposition writes every family in a fixed order, handing the per-route families to
 * RequestTable::write. record reads rows_ without a lock, so configure has to finish before any
 * request is recorded.
 */
#include "util/server_metrics.h"

namespace murmelo::metrics {

// Every route row gets the same thirteen bucket bounds, from one millisecond up to ten seconds.
RequestTable::Row::Row(RouteLabel label)
    : label(std::move(label)), seconds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10} {}

// Clearing first makes a second call replace the table rather than extend it. Rows sit behind
// unique_ptr because a Row holds atomics, which can be neither moved nor copied when the vector
// grows.
void RequestTable::configure(const std::vector<RouteLabel>& routes) {
  rows_.clear();
  for (const auto& route : routes) rows_.push_back(std::make_unique<Row>(route));
}

void RequestTable::record(std::size_t row, int status, double seconds) noexcept {
  if (row >= rows_.size()) return;
  Row& target = *rows_[row];
  // Integer division picks the class: 404 gives 4 and is counted in byClass[3]. A status below
  // 100, or 600 and above, counts in no class, yet its time is still observed.
  const int statusClass = status / 100;
  if (statusClass >= 1 && statusClass <= 5) target.byClass[statusClass - 1].fetch_add(1, std::memory_order_relaxed);
  target.seconds.observe(seconds);
}

void RequestTable::write(prometheus::Exposition& out) const {
  // Rows and classes never seen stay out: some sixty routes times five classes would be mostly zeros.
  out.family("murmelo_http_requests_total", "counter", "HTTP requests answered, by route template and status class.");
  for (const auto& row : rows_) {
    for (int i = 0; i < 5; ++i) {
      const uint64_t count = row->byClass[i].load(std::memory_order_relaxed);
      if (count == 0) continue;
      out.sample("murmelo_http_requests_total",
                 {{"method", row->label.method}, {"route", row->label.route}, {"status", std::to_string(i + 1) + "xx"}},
                 static_cast<double>(count));
    }
  }
  out.family("murmelo_http_request_duration_seconds", "histogram",
             "Time from a request's header to its reply written, by route template.");
  for (const auto& row : rows_) {
    // A route whose last cumulative bucket is still zero is left out, just as the unseen status
    // classes are above.
    if (row->seconds.cumulativeCounts().back() == 0) continue;
    out.histogram("murmelo_http_request_duration_seconds", {{"method", row->label.method}, {"route", row->label.route}},
                  row->seconds);
  }
}

// A function-local static is built on the first call, and that first build is thread-safe under
// C++11, so every caller shares one instance.
ServerMetrics& serverMetrics() {
  static ServerMetrics metrics;
  return metrics;
}

// Each counter is loaded on its own, so a scrape that races live requests may show values taken at
// slightly different moments.
std::string exposition(const ServerMetrics& metrics, const Gauges& gauges) {
  prometheus::Exposition out;
  out.family("murmelo_open_connections", "gauge", "Open TCP connections, HTTP and realtime.");
  out.sample("murmelo_open_connections", {}, static_cast<double>(gauges.openConnections));
  out.family("murmelo_realtime_sockets", "gauge", "Open realtime WebSocket connections.");
  out.sample("murmelo_realtime_sockets", {}, static_cast<double>(gauges.realtimeSockets));
  out.family("murmelo_realtime_frames_sent_total", "counter", "Realtime frames (pushes and replies) written.");
  out.sample("murmelo_realtime_frames_sent_total", {}, static_cast<double>(metrics.framesSent.load()));
  metrics.requests.write(out);
  out.family("murmelo_store_seconds", "histogram", "Time in the database per statement step or transaction command.");
  out.histogram("murmelo_store_seconds", {}, metrics.storeSeconds);
  out.family("murmelo_password_queue_jobs", "gauge", "Password hashing jobs queued or running.");
  out.sample("murmelo_password_queue_jobs", {}, gauges.passwordJobs);
  out.family("murmelo_password_queue_wait_seconds", "histogram", "Time a password hashing job waited for its thread.");
  out.histogram("murmelo_password_queue_wait_seconds", {}, metrics.passwordWaitSeconds);
  out.family("murmelo_password_queue_refused_total", "counter", "Requests refused because the hashing queue was full.");
  out.sample("murmelo_password_queue_refused_total", {}, static_cast<double>(metrics.passwordRefused.load()));
  out.family("murmelo_tls_handshake_failures_total", "counter", "Connections whose TLS handshake failed.");
  out.sample("murmelo_tls_handshake_failures_total", {}, static_cast<double>(metrics.tlsHandshakeFailures.load()));
  return out.text();
}

}  // namespace murmelo::metrics
