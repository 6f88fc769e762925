/*
 * Lets tests move the wall clock forward. A detached thread reads standard input line by line,
 * accepts only "advance MS" lines and hands MS to advanceClock. It prints each accepted step on
 * standard output and logs every other line as ignored.
 */
#include "app/test_clock.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "domain/clock.h"
#include "util/log.h"

namespace murmelo {

namespace {
constexpr std::string_view kAdvance = "advance ";
// Caps one step at ten years of 366 days, in milliseconds.
constexpr int64_t kMaxAdvanceMs = 10LL * 366 * 24 * 3600 * 1000;
}  // namespace

std::optional<int64_t> parseClockAdvance(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.starts_with(kAdvance)) return std::nullopt;
  line.remove_prefix(kAdvance.size());
  int64_t ms = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), ms);
  // Needs a positive whole number with nothing after it: "advance 1500" gives 1500, while "advance
  // 0", "advance 5s" and a step above the cap give nullopt.
  if (error != std::errc{} || end != line.data() + line.size() || ms <= 0 || ms > kMaxAdvanceMs) return std::nullopt;
  return ms;
}

void startTestClockControl() {
  log::info("test_clock_enabled", {{"detail", "the wall clock can be moved ahead from standard input"}});
  // The thread lives until standard input ends; it is detached, so nothing waits for it at
  // shutdown.
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      const auto ms = parseClockAdvance(line);
      if (!ms) {
        log::error("test_clock_line_ignored", {{"detail", "not \"advance MS\""}});
        continue;
      }
      advanceClock(*ms);
      std::printf("clock advanced %lld\n", static_cast<long long>(*ms));
      std::fflush(stdout);
    }
  }).detach();
}

}  // namespace murmelo
