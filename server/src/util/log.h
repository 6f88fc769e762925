// One line per event on standard error, in logfmt: `ts=… level=… event=… key=value …`. Values are quoted
// and escaped, so a hostile value (a login with a newline) can never start a second line. Never pass
// secrets (passwords, tokens, keys, data addresses).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace murmelo::log {

struct Field {
  Field(std::string_view key, std::string_view value) : key(key), value(value) {}
  Field(std::string_view key, const std::string& value) : key(key), value(value) {}
  Field(std::string_view key, const char* value) : key(key), value(value) {}
  Field(std::string_view key, int64_t value) : key(key), value(std::to_string(value)) {}
  std::string_view key;  // a fixed name from the code, never outside input
  std::string value;
};

using Fields = std::initializer_list<Field>;

// event is a fixed snake_case name from the code.
void info(std::string_view event, Fields fields = {});
void error(std::string_view event, Fields fields = {});

// The value as it appears in a line: bare when it is plain printable ASCII, quoted and escaped otherwise.
[[nodiscard]] std::string formatValue(std::string_view value);
// One whole line, without its newline.
[[nodiscard]] std::string formatLine(std::string_view timestamp, std::string_view level, std::string_view event,
                                     Fields fields);

}  // namespace murmelo::log
