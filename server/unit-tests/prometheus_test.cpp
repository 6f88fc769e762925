// The exposition a scraper reads: label values escaped, histogram buckets inclusive at their bound and
// cumulative, the +Inf bucket equal to the count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/prometheus.h"
#include "util/server_metrics.h"

using namespace murmelo;

// Only backslash, double quote and newline change. Tab, carriage return and non-ASCII text pass
// through as they are.
TEST(Prometheus, LabelValuesEscapeExactlyBackslashQuoteAndNewline) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/users/{id}/profile", "/api/users/{id}/profile"},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\\\b"},
      {"a\nb", "a\\nb"},
      {"\\n", "\\\\n"},  // a literal backslash-n is not a newline
      {"tab\tand\rreturn", "tab\tand\rreturn"},
      {"Привет", "Привет"},
  };
  // Streaming the input adds it to any failure message.
  for (const auto& [value, expected] : cases) EXPECT_EQ(prometheus::escapeLabelValue(value), expected) << value;
}

TEST(Prometheus, HistogramBucketsAreInclusiveAndCumulative) {
  struct Case {
    std::vector<double> observed;
    // Cumulative counts, one per bound plus +Inf.
    std::vector<uint64_t> cumulative;  // le=0.01, le=0.1, le=1, le=+Inf
  };
  // A worked case for the last entry, {5, 1, 0.5, 0.05}: 0.05 falls under 0.1; 0.5 and 1 fall
  // under 1; 5 reaches only +Inf. That gives 0, 1, 3, 4.
  const std::vector<Case> cases = {
      {{}, {0, 0, 0, 0}},
      {{0.01}, {1, 1, 1, 1}},       // on the bound: inside it
      {{0.0100001}, {0, 1, 1, 1}},  // just above: the next one
      {{0, -1}, {2, 2, 2, 2}},      // nothing is lost below the first bound
      {{5, 1, 0.5, 0.05}, {0, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    // A new histogram per case, so counts do not carry over between cases.
    prometheus::Histogram histogram{0.01, 0.1, 1};
    for (const double value : c.observed) histogram.observe(value);
    EXPECT_EQ(histogram.cumulativeCounts(), c.cumulative) << c.observed.size();
  }
}

// 0.125 falls in the 0.25 bucket and 2 only in +Inf. The sum is 0.125 + 2 = 2.125 and the count is
// 2.
TEST(Prometheus, HistogramExpositionEndsWithInfSumAndCount) {
  prometheus::Histogram histogram{0.25, 1};
  histogram.observe(0.125);
  histogram.observe(2);
  prometheus::Exposition out;
  // HELP text escapes backslash and newline, as checked in the first line of the expected output.
  out.family("t_seconds", "histogram", "A test\nwith a \\ in its help.");
  out.histogram("t_seconds", {{"route", "/a\"b"}}, histogram);
  EXPECT_EQ(out.text(),
            "# HELP t_seconds A test\\nwith a \\\\ in its help.\n"
            "# TYPE t_seconds histogram\n"
            "t_seconds_bucket{route=\"/a\\\"b\",le=\"0.25\"} 1\n"
            "t_seconds_bucket{route=\"/a\\\"b\",le=\"1\"} 1\n"
            "t_seconds_bucket{route=\"/a\\\"b\",le=\"+Inf\"} 2\n"
            "t_seconds_sum{route=\"/a\\\"b\"} 2.125\n"
            "t_seconds_count{route=\"/a\\\"b\"} 2\n");
}

TEST(Prometheus, RequestsCountByStatusClassAndIgnoreRowsOutsideTheTable) {
  metrics::RequestTable table;
  // Row 0 is `GET /api/social`; row 1 is "unmatched" with an empty method.
  table.configure({{"GET", "/api/social"}, {"", "unmatched"}});
  table.record(0, 200, 0.002);
  table.record(0, 204, 0.002);
  table.record(0, 503, 0.002);
  table.record(1, 404, 0.002);
  table.record(2, 200, 0.002);  // no such row
  table.record(0, 99, 0.002);   // no status class: timed, not counted
  prometheus::Exposition out;
  table.write(out);
  const std::string& text = out.text();
  // 200 and 204 both count as 2xx, giving 2.
  EXPECT_NE(text.find("murmelo_http_requests_total{method=\"GET\",route=\"/api/social\",status=\"2xx\"} 2\n"),
            std::string::npos);
  EXPECT_NE(text.find("murmelo_http_requests_total{method=\"GET\",route=\"/api/social\",status=\"5xx\"} 1\n"),
            std::string::npos);
  EXPECT_NE(text.find("murmelo_http_requests_total{method=\"\",route=\"unmatched\",status=\"4xx\"} 1\n"),
            std::string::npos);
  // Status 99 produces no 1xx line.
  EXPECT_EQ(text.find("status=\"1xx\""), std::string::npos);
  // Four records hit row 0, and all of them are timed, including the one with status 99.
  EXPECT_NE(text.find("murmelo_http_request_duration_seconds_count{method=\"GET\",route=\"/api/social\"} 4\n"),
            std::string::npos);
}
