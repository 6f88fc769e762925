// What the server counts for /metrics: one process-wide set, since the store, the transport and the
// password pool all feed it. Everything on the hot path is an atomic add; the exposition reads it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/prometheus.h"

namespace murmelo::metrics {

// Requests per route template, so that ids in paths never become labels.
class RequestTable {
 public:
  struct RouteLabel {
    std::string method;
    std::string route;
  };
  // Once, before the first request: one row per route template.
  void configure(const std::vector<RouteLabel>& routes);
  // The status class (1xx…5xx) is counted; a row outside the table is ignored.
  void record(std::size_t row, int status, double seconds) noexcept;
  void write(prometheus::Exposition& out) const;

 private:
  struct Row {
    RouteLabel label;
    std::atomic<uint64_t> byClass[5]{};
    prometheus::Histogram seconds;
    explicit Row(RouteLabel label);
  };
  std::vector<std::unique_ptr<Row>> rows_;
};

struct ServerMetrics {
  RequestTable requests;
  prometheus::Histogram storeSeconds{0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                     0.01,    0.025,  0.05,    0.1,    0.25,  1};
  prometheus::Histogram passwordWaitSeconds{0.001, 0.005, 0.01, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
  std::atomic<uint64_t> passwordRefused{0};  // the queue was full: 503 or server_busy
  std::atomic<uint64_t> framesSent{0};       // realtime frames written to sockets
  std::atomic<uint64_t> tlsHandshakeFailures{0};
};

// The process's one set.
ServerMetrics& serverMetrics();

// Read at scrape time from their owners rather than counted twice.
struct Gauges {
  std::size_t openConnections = 0;
  std::size_t realtimeSockets = 0;
  int passwordJobs = 0;  // queued or running
};

[[nodiscard]] std::string exposition(const ServerMetrics& metrics, const Gauges& gauges);

}  // namespace murmelo::metrics
