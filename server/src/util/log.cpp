/*
 * Formats events as single logfmt lines and writes them to standard error. formatLine puts the
 * fixed ts, level and event keys first and then each field, and formatValue decides for each value
 * whether it can stand bare or must be quoted and escaped. info and error only choose the level;
 * write adds the timestamp, formats the line and emits it under one mutex.
 */
#include "util/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace murmelo::log {
namespace {

// Every writer shares this mutex, so lines from concurrent threads never interleave on stderr.
std::mutex outputMutex;

// A bare value may hold only printable ASCII other than space, the double quote, '=' and
// backslash, since any of those would end a bare logfmt value or make it ambiguous.
bool isBare(unsigned char c) { return c > 0x20 && c < 0x7f && c != '"' && c != '=' && c != '\\'; }

// RFC 3339 in UTC with milliseconds: sortable, and the same in every time zone.
std::string timestampNow() {
  const auto now = std::chrono::system_clock::now();
  // The milliseconds come from the same time point as the seconds, so both parts describe one
  // instant.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];  // room for any year the type can hold, which the compiler checks for
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

void write(std::string_view level, std::string_view event, Fields fields) {
  const std::string line = formatLine(timestampNow(), level, event, fields) + "\n";
  // The line is built before locking, so the lock covers only the write and the flush.
  std::lock_guard lock(outputMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string formatValue(std::string_view value) {
  // An empty value starts as not bare, so it is written as a quoted "" rather than disappearing
  // after the '='.
  bool bare = !value.empty();
  for (const char c : value) bare = bare && isBare(static_cast<unsigned char>(c));
  if (bare) return std::string(value);
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Line breaks that some log readers honour beyond \n: NEL (C2 85), LS and PS (E2 80 A8/A9).
    if (c == 0xc2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0x85) {
      out += "\\u0085";
      ++i;
    } else if (c == 0xe2 && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(value[i + 2]) & 0xfe) == 0xa8) {
      out += static_cast<unsigned char>(value[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string formatLine(std::string_view timestamp, std::string_view level, std::string_view event, Fields fields) {
  std::string line = "ts=" + std::string(timestamp) + " level=" + std::string(level) + " event=" + formatValue(event);
  for (const Field& field : fields) {
    line += ' ';
    line += field.key;
    line += '=';
    line += formatValue(field.value);
  }
  return line;
}

void info(std::string_view event, Fields fields) { write("info", event, fields); }
void error(std::string_view event, Fields fields) { write("error", event, fields); }

}  // namespace murmelo::log
