/*
 * Builds Prometheus text exposition from histograms and plain samples. Histogram counts
 * observations into fixed buckets with relaxed atomics from any thread. Exposition appends HELP
 * and TYPE lines through family and then the samples, escaping help texts and label values as it
 * goes. Its histogram method expands one Histogram into its _bucket, _sum and _count lines.
 */
#include "util/prometheus.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace murmelo::prometheus {
namespace {

struct Escapes {
  bool quote;  // label values escape '"' too; HELP texts only backslash and newline
};

std::string escaped(std::string_view value, Escapes escapes) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\\' || (escapes.quote && c == '"')) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Histogram::Histogram(std::initializer_list<double> bounds)
    : bounds_(bounds), buckets_(std::make_unique<std::atomic<uint64_t>[]>(bounds.size() + 1)) {}

void Histogram::observe(double seconds) noexcept {
  // The negated comparison also catches NaN, which fails every comparison, so both cases are
  // recorded as zero in the first bucket.
  if (!(seconds >= 0)) seconds = 0;  // a clock step backwards, or NaN
  // lower_bound finds the first bound not below the value: with bounds {0.1, 0.5}, 0.5 goes to
  // index 1, and 0.7 goes past every bound to index 2, the overflow slot.
  const auto bucket = std::lower_bound(bounds_.begin(), bounds_.end(), seconds) - bounds_.begin();
  buckets_[static_cast<std::size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
  // The sum is kept as whole nanoseconds, so a plain atomic integer add can accumulate it.
  sumNanos_.fetch_add(static_cast<uint64_t>(std::llround(seconds * 1e9)), std::memory_order_relaxed);
}

std::vector<uint64_t> Histogram::cumulativeCounts() const {
  std::vector<uint64_t> counts(bounds_.size() + 1);
  uint64_t running = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // Each bucket is loaded on its own, so while observe calls run concurrently the result is a
    // running total of reads made close together, not one snapshot.
    running += buckets_[i].load(std::memory_order_relaxed);
    counts[i] = running;
  }
  return counts;
}

double Histogram::sumSeconds() const { return static_cast<double>(sumNanos_.load(std::memory_order_relaxed)) / 1e9; }

std::string escapeLabelValue(std::string_view value) { return escaped(value, {.quote = true}); }

std::string formatNumber(double value) {
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (std::isnan(value)) return "NaN";
  char text[32];
  // to_chars writes the shortest form that reads back exactly, so 3.0 prints as 3 and 0.25 as
  // 0.25.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

namespace {

std::string labelText(const Labels& labels) {
  if (labels.empty()) return {};
  std::string out = "{";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ',';
    out += labels[i].first + "=\"" + escapeLabelValue(labels[i].second) + '"';
  }
  return out + '}';
}

}  // namespace

void Exposition::family(std::string_view name, std::string_view type, std::string_view help) {
  text_ += "# HELP " + std::string(name) + ' ' + escaped(help, {.quote = false}) + '\n';
  text_ += "# TYPE " + std::string(name) + ' ' + std::string(type) + '\n';
}

void Exposition::sample(std::string_view name, const Labels& labels, double value) {
  text_ += std::string(name) + labelText(labels) + ' ' + formatNumber(value) + '\n';
}

void Exposition::histogram(std::string_view name, const Labels& labels, const Histogram& histogram) {
  const std::string base(name);
  const auto counts = histogram.cumulativeCounts();
  Labels withBound = labels;
  // The le label goes last, and its value is rewritten for each bucket, giving for example
  // {route="x",le="0.5"} and finally le="+Inf".
  withBound.emplace_back("le", "");
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const double bound = i < histogram.bounds().size() ? histogram.bounds()[i] : INFINITY;
    withBound.back().second = formatNumber(bound);
    sample(base + "_bucket", withBound, static_cast<double>(counts[i]));
  }
  sample(base + "_sum", labels, histogram.sumSeconds());
  // The +Inf bucket and the count are the same read, so a scrape never sees them disagree.
  sample(base + "_count", labels, static_cast<double>(counts.back()));
}

}  // namespace murmelo::prometheus
