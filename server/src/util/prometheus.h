// The pieces of the Prometheus text format (0.0.4) the server exposes: a lock-free histogram and a writer
// that escapes what it is given, so a label value can never break the exposition.
#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murmelo::prometheus {

// Observed from any thread with a few relaxed atomic adds: no lock on the hot path.
class Histogram {
 public:
  // Upper bounds in seconds, ascending; a value equal to a bound falls into that bound's bucket.
  explicit Histogram(std::initializer_list<double> bounds);
  void observe(double seconds) noexcept;
  [[nodiscard]] const std::vector<double>& bounds() const { return bounds_; }
  // Observations up to and including each bound, then all of them (the +Inf bucket).
  [[nodiscard]] std::vector<uint64_t> cumulativeCounts() const;
  [[nodiscard]] double sumSeconds() const;

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<uint64_t>[]> buckets_;  // one per bound, then the overflow
  std::atomic<uint64_t> sumNanos_{0};
};

using Labels = std::vector<std::pair<std::string, std::string>>;

// Backslash, double quote and newline escaped, as the format requires inside a label value.
[[nodiscard]] std::string escapeLabelValue(std::string_view value);
// A number as the format writes it: integers plainly, +Inf for infinity.
[[nodiscard]] std::string formatNumber(double value);

class Exposition {
 public:
  // Starts a metric family; every sample written after it belongs to it.
  void family(std::string_view name, std::string_view type, std::string_view help);
  void sample(std::string_view name, const Labels& labels, double value);
  void histogram(std::string_view name, const Labels& labels, const Histogram& histogram);
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace murmelo::prometheus
