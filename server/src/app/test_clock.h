// The test clock: lets integration tests move the server's wall clock ahead, so expiry rules can be
// checked without sleeping. Only `serve --test-clock` starts it; it listens on standard input alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace murmelo {

// "advance MS" with 0 < MS <= ten years, or nothing for any other line.
[[nodiscard]] std::optional<int64_t> parseClockAdvance(std::string_view line);

// Reads commands from standard input on a thread of its own and acknowledges each on standard output
// with "clock advanced MS".
void startTestClockControl();

}  // namespace murmelo
